/*
 * Runs one blocking libcurl easy transfer whose callbacks share a TTransfer with DownloadFile.
 * OnBody begins the sink at the first body piece, once the final response's length is known, and
 * splits each piece into at most kDownloadPiece bytes. OnProgress polls the stop request. An
 * exception in a callback is stored and the callback returns 0, which makes libcurl end the
 * transfer. DownloadFile rethrows it after curl_easy_perform returns, then sorts the outcome into
 * a length, 0, a cancellation or a failure.
 */
#include "update/http_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

#include "update/update_error.h"

namespace bw {
namespace {

constexpr long kConnectTimeoutSeconds = 15;
// Slower than 1 byte per second for 30 seconds: the transfer has stalled.
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 30;
constexpr long kMaxRedirects = 5;

void InitCurlOnce() {
  static std::once_flag once;
  // If setup throws, call_once leaves the flag unset, so a later download tries it again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw EUpdateFailed("the download library could not be set up");
  });
}

struct TTransfer {
  CURL* curl = nullptr;
  const TDownloadRequest* request = nullptr;
  IDownloadSink* sink = nullptr;
  bool begun = false;
  bool noLength = false;
  uint64_t length = 0;
  uint64_t received = 0;
  std::exception_ptr error;
};

// The first piece of the body: the final response's headers are in.
bool BeginBody(TTransfer& transfer) {
  curl_off_t announced = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  // With no Content-Length, or a length of 0, returning 0 from the write callback stops libcurl.
  // DownloadFile then returns 0 without ever calling Begin.
  if (announced <= 0) {
    transfer.noLength = true;
    return false;
  }
  transfer.length = static_cast<uint64_t>(announced);
  if (transfer.length > transfer.request->maxLength)
    throw EUpdateFailed(transfer.request->address + " is larger (" +
                        std::to_string(transfer.length) + " bytes) than a file of its kind may be");
  transfer.sink->Begin(transfer.length);
  transfer.begun = true;
  return true;
}

// libcurl always passes an element size of 1, so `size` is the byte count of this piece.
size_t OnBody(char* data, size_t, size_t size, void* user) {
  auto& transfer = *static_cast<TTransfer*>(user);
  try {
    if (!transfer.begun && !BeginBody(transfer)) return 0;  // ends the transfer
    // received never exceeds length, so the subtraction can't wrap. With a length of 10,000 and
    // 8,192 received, a 4,096-byte piece exceeds the 1,808 left and fails.
    if (size > transfer.length - transfer.received)
      throw EUpdateFailed(transfer.request->address + " sent more than its announced length");
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    for (size_t done = 0; done < size;) {
      const size_t piece = std::min(kDownloadPiece, size - done);
      transfer.sink->Write(bytes + done, piece);
      transfer.received += piece;
      done += piece;
    }
    return size;
  } catch (...) {
    // Never through the library's C frames: kept and thrown after it returns.
    transfer.error = std::current_exception();
    return 0;
  }
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<TTransfer*>(user);
  const auto& stop = transfer.request->stopRequested;
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. An empty stopRequested
  // never stops it.
  return stop && stop() ? 1 : 0;
}

struct TCurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

}  // namespace

uint64_t DownloadFile(const TDownloadRequest& request, IDownloadSink& sink) {
  InitCurlOnce();
  const std::unique_ptr<CURL, TCurlCleanup> curl(curl_easy_init());
  if (!curl) throw EUpdateFailed("the download library could not start a transfer");
  TTransfer transfer;
  transfer.curl = curl.get();
  transfer.request = &request;
  transfer.sink = &sink;

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.address.c_str());
  // Only http and https are allowed, for the first address and for every redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // The bytes as the server holds them: no Accept-Encoding is sent.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadPiece));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (request.deadline.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadline.count()));
  // Always from the server, never from a cache on the way.
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  // The header list must live until curl_easy_perform has returned, and the unique_ptr frees it
  // when DownloadFile leaves.
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(
      headers, &curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // Progress callbacks are off by default; without this, OnProgress would never run.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

  const CURLcode result = curl_easy_perform(c);
  // Stored callback errors come first, so an error of the sink or of the length is not reported as
  // a cancellation or a broken transfer.
  if (transfer.error) std::rethrow_exception(transfer.error);
  if (result == CURLE_ABORTED_BY_CALLBACK) throw EUpdateCancelled();
  // A stop that arrives after the last progress call still cancels.
  if (request.stopRequested && request.stopRequested()) throw EUpdateCancelled();
  if (transfer.noLength) return 0;

  curl_off_t announced = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (result != CURLE_OK) {
    // Nothing announced: the server was never reached, or said nothing usable.
    if (!transfer.begun && announced <= 0) return 0;
    throw EUpdateFailed("the download of " + request.address +
                        " broke off: " + curl_easy_strerror(result));
  }
  // A successful transfer that never called OnBody fails when a length was announced with no body,
  // and returns 0 when there was no length.
  if (!transfer.begun) {
    if (announced <= 0) return 0;
    throw EUpdateFailed("the download of " + request.address + " ended before its first byte");
  }
  // A transfer that libcurl calls done can still be short: 6,000 of 10,000 bytes fails here.
  if (transfer.received != transfer.length)
    throw EUpdateFailed("the download of " + request.address + " ended after " +
                        std::to_string(transfer.received) + " of " +
                        std::to_string(transfer.length) + " bytes");
  return transfer.length;
}

}  // namespace bw
