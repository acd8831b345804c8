#pragma once
// One GET of one address over http:// or https://, its body handed to a sink
// in pieces of at most 4,096 bytes. The length is the final response's
// Content-Length: without one, or with 0, nothing counts as downloaded and the
// sink is never begun. Any status code with a length counts as the file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace bw {

inline constexpr size_t kDownloadPiece = 4096;
inline constexpr char kUpdateUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64; Trident/7.0; rv:11.0) like Gecko";

class IDownloadSink {
 public:
  virtual ~IDownloadSink() = default;
  // The announced length, before the first byte; throw to refuse it.
  virtual void Begin(uint64_t length) = 0;
  // The next bytes, at most kDownloadPiece of them.
  virtual void Write(const uint8_t* data, size_t size) = 0;
};

struct TDownloadRequest {
  std::string address;
  uint64_t maxLength = 0;  // a longer announced length fails the download
  // The whole transfer, connection included, ends by then; zero: no limit
  // but the stall rule (under 1 byte per second for 30 seconds).
  std::chrono::milliseconds deadline{0};
  std::string userAgent = kUpdateUserAgent;
  // Looked at while connecting and between pieces: true ends the transfer
  // with EUpdateCancelled.
  std::function<bool()> stopRequested;
};

// Returns the announced length once the whole body has arrived and gone to
// the sink, or 0 when nothing was downloaded (no connection, no or a zero
// length). Throws EUpdateFailed when a length was announced and the body did
// not arrive whole (a short or stalled transfer, a length over the limit, an
// error of the sink), EUpdateCancelled when stopped.
uint64_t DownloadFile(const TDownloadRequest& request, IDownloadSink& sink);

}  // namespace bw
