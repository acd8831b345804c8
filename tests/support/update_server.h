#pragma once
// The update tests' HTTP/1.1 server on a loopback port, in the test's own
// process: it serves the files of a folder the test fills (read at every
// request, so a test may change them between two requests) and keeps a log of
// what was asked; stopped with the object. A file NAME may come with
// sidecars that change its answer:
//   NAME.how holding one word:
//     chunked   chunked transfer coding, no Content-Length
//     nolength  no Content-Length; the body ends when the connection closes
//     short     a Content-Length larger than the body, then the connection closes
//     404       status 404 Not Found, with the file as its body and its length
//     slow      the body in pieces of 16 bytes every 0.2 s
//     trickle   the body one byte every half second
//   NAME.redirect holding an address: NAME is answered with 302 to it.
// A path without a file gets 404 with a short page and its length, as a plain
// web server answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace bw::test {

class TUpdateServer {
 public:
  TUpdateServer() {
    // The server and the program under test talk past any proxy.
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    std::filesystem::create_directories(Root());
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      Close();
      throw std::runtime_error("the update server cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~TUpdateServer() {
    stopping_ = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t woken = ::write(wake_[1], &byte, 1);
    acceptor_.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard lock(mutex_);
      connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    Close();
  }
  TUpdateServer(const TUpdateServer&) = delete;
  TUpdateServer& operator=(const TUpdateServer&) = delete;

  std::string Root() const { return folder_ / "root"; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string Address(const std::string& path) const { return Base() + path; }

  // Serves `content` at `path` (below the root), answered as `how` says.
  void Serve(const std::string& path, const std::string& content, const std::string& how = "") {
    WriteFile(Root() + "/" + path, content);
    if (!how.empty()) WriteFile(Root() + "/" + path + ".how", how);
  }
  void Redirect(const std::string& path, const std::string& to) {
    WriteFile(Root() + "/" + path + ".redirect", to);
  }

  // The paths asked for, in order, and the User-Agent and Accept-Encoding
  // headers of each request ("-" where there was none).
  std::vector<std::string> Requests() const { return Column(0); }
  std::vector<std::string> UserAgents() const { return Column(1); }
  std::vector<std::string> AcceptEncodings() const { return Column(2); }

 private:
  struct TRequest {
    std::string path;
    std::string userAgent = "-";
    std::string acceptEncoding = "-";
    bool close = false;
  };

  static bool ReadFile(const std::string& path, std::string& content) {
    if (!std::filesystem::is_regular_file(path)) return false;
    std::ifstream in(path, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), {});
    return true;
  }

  void Close() {
    if (listener_ >= 0) ::close(listener_);
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
    listener_ = wake_[0] = wake_[1] = -1;
  }

  // Waits until `fd` can be read, or the server stops, or `milliseconds`
  // pass (-1: no limit); true when `fd` is ready.
  bool WaitFor(int fd, int milliseconds) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int count = ::poll(fds, fd < 0 ? 0 : 2, milliseconds);
    if (fd < 0) return false;
    return count > 0 && !stopping_ && fds[0].revents != 0;
  }
  // Pauses between two pieces of a slow answer; false once the server stops.
  bool Pause(int milliseconds) const {
    pollfd wake = {wake_[0], POLLIN, 0};
    ::poll(&wake, 1, milliseconds);
    return !stopping_;
  }

  void Accept() {
    while (WaitFor(listener_, -1)) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, connection] {
        Converse(connection);
        ::close(connection);
      });
    }
  }

  // Answers the requests of one connection until either side closes it.
  void Converse(int connection) {
    std::string pending;
    for (;;) {
      size_t end;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        char buffer[4096];
        if (!WaitFor(connection, -1)) return;
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) return;
        pending.append(buffer, static_cast<size_t>(count));
      }
      const TRequest request = Parse(pending.substr(0, end));
      pending.erase(0, end + 4);
      Log(request);
      if (!Answer(connection, request) || request.close) return;
    }
  }

  static TRequest Parse(const std::string& head) {
    TRequest request;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    const size_t first = line.find(' ');
    const size_t second = line.find(' ', first + 1);
    std::string target = first == std::string::npos ? "" : line.substr(first + 1, second - first - 1);
    target = target.substr(0, target.find_first_of("?#"));
    for (size_t i = 0; i < target.size(); ++i) {
      if (target[i] == '%' && i + 2 < target.size() && std::isxdigit(static_cast<unsigned char>(target[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
        request.path += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        request.path += target[i];
      }
    }
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::string value = line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos
                                          ? line.size()
                                          : line.find_first_not_of(' ', colon + 1));
      if (name == "user-agent") request.userAgent = value;
      if (name == "accept-encoding") request.acceptEncoding = value;
      if (name == "connection" && value == "close") request.close = true;
    }
    return request;
  }

  void Log(const TRequest& request) {
    std::lock_guard lock(mutex_);
    std::ofstream(LogPath(), std::ios::app)
        << request.path << '\t' << request.userAgent << '\t' << request.acceptEncoding << '\n';
  }

  bool Send(int connection, std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // Sends the answer to one request; false when the connection is to close.
  bool Answer(int connection, const TRequest& request) const {
    const auto head = [](const std::string& status, const std::string& fields) {
      return "HTTP/1.1 " + status + "\r\n" + fields + "\r\n";
    };
    const bool escapes = request.path.empty() || request.path[0] != '/' ||
                         ("/" + request.path + "/").find("/../") != std::string::npos;
    const std::string target = Root() + request.path;
    std::string body;
    if (!escapes && ReadFile(target + ".redirect", body)) {
      body.erase(body.find_last_not_of(" \r\n\t") + 1);
      return Send(connection, head("302 Found", "Location: " + body + "\r\nContent-Length: 0\r\n"));
    }
    if (escapes || !ReadFile(target, body)) {
      const std::string page = "<html><body><h1>404 Not Found</h1></body></html>\n";
      return Send(connection, head("404 Not Found", "Content-Type: text/html\r\nContent-Length: " +
                                                        std::to_string(page.size()) + "\r\n") +
                                  page);
    }
    std::string how;
    ReadFile(target + ".how", how);
    how.erase(how.find_last_not_of(" \r\n\t") + 1);
    const std::string status = how == "404" ? "404 Not Found" : "200 OK";
    const std::string type = "Content-Type: application/octet-stream\r\n";
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (how == "chunked") {
      std::string coded = head(status, type + "Transfer-Encoding: chunked\r\n");
      for (size_t start = 0; start < body.size(); start += 1000) {
        const std::string piece = body.substr(start, 1000);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        coded += size + piece + "\r\n";
      }
      return Send(connection, coded + "0\r\n\r\n");
    }
    if (how == "nolength") {
      Send(connection, head(status, type + "Connection: close\r\n") + body);
      return false;
    }
    if (how == "short") {
      Send(connection, head(status, type + "Content-Length: " + std::to_string(body.size() + 1000) +
                                        "\r\n") +
                           body);
      return false;
    }
    if (!Send(connection, head(status, type + length))) return false;
    if (how == "trickle" || how == "slow") {
      const size_t piece = how == "trickle" ? 1 : 16;
      const int pause = how == "trickle" ? 500 : 200;
      for (size_t start = 0; start < body.size(); start += piece)
        if (!Send(connection, std::string_view(body).substr(start, piece)) || !Pause(pause)) return false;
      return true;
    }
    return Send(connection, body);
  }

  std::string LogPath() const { return folder_ / "requests.log"; }
  std::vector<std::string> Column(size_t index) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> values;
    std::ifstream log(LogPath());
    for (std::string line; std::getline(log, line);) {
      size_t start = 0;
      for (size_t i = 0; i < index; ++i) start = line.find('\t', start) + 1;
      values.push_back(line.substr(start, line.find('\t', start) - start));
    }
    return values;
  }

  TTempFolder folder_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace bw::test
