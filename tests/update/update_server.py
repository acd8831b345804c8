#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the update tests.

Serves the files below ROOT. Prints its port on the first line of stdout and
appends one line per request to LOG: the path, the User-Agent and the
Accept-Encoding header (or "-"), tab-separated.

A file NAME may come with a sidecar NAME.how holding one word that changes
how NAME is answered:
  chunked   chunked transfer coding, no Content-Length
  nolength  no Content-Length; the body ends when the connection closes
  short     a Content-Length larger than the body, then the connection closes
  404       status 404 Not Found, with the file as its body and its length
  slow      the body in small pieces with pauses, over about 30 seconds
  trickle   the body one byte every half second
A file NAME.redirect holding an address answers NAME with 302 to it.
A path without a file gets 404 with a short page and its length, as a
plain web server answers.

Usage: update_server.py ROOT LOG
"""
import http.server
import os
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        with open(self.server.log, "a") as log:
            log.write("%s\t%s\t%s\n" % (path, self.headers.get("User-Agent", "-"),
                                        self.headers.get("Accept-Encoding", "-")))
        target = os.path.realpath(os.path.join(self.server.root, path.lstrip("/")))
        if not target.startswith(self.server.root + os.sep):
            return self.not_found()
        if os.path.isfile(target + ".redirect"):
            with open(target + ".redirect") as f:
                location = f.read().strip()
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(target):
            return self.not_found()
        with open(target, "rb") as f:
            body = f.read()
        how = ""
        if os.path.isfile(target + ".how"):
            with open(target + ".how") as f:
                how = f.read().strip()
        self.answer(body, how)

    def not_found(self):
        body = b"<html><body><h1>404 Not Found</h1></body></html>\n"
        self.send_response(404)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer(self, body, how):
        self.send_response(404 if how == "404" else 200)
        self.send_header("Content-Type", "application/octet-stream")
        if how == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), 1000):
                piece = body[start:start + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        if how == "nolength":
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        if how == "short":
            self.send_header("Content-Length", str(len(body) + 1000))
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if how == "trickle":
            for start in range(len(body)):
                self.wfile.write(body[start:start + 1])
                self.wfile.flush()
                time.sleep(0.5)
            return
        if how == "slow":
            for start in range(0, len(body), 16):
                self.wfile.write(body[start:start + 16])
                self.wfile.flush()
                time.sleep(0.2)
            return
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gave up on a transfer is part of the tests


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.root = os.path.realpath(sys.argv[1])
    server.log = sys.argv[2]
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
