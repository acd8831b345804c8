#pragma once
// Why an update is given up. Every step of the update check throws one of
// these; the worker turns them into what the window shows.
#include <stdexcept>
#include <string>

namespace bw {

// The update cannot go on: a download broke off, a file is not ours, a name
// in the manifest is unsafe, a local file could not be written. What was
// downloaded is removed and the window says "Update failed".
class EUpdateFailed : public std::runtime_error {
 public:
  explicit EUpdateFailed(const std::string& why) : std::runtime_error(why) {}
};

// The window is closing: the transfer stops at once.
class EUpdateCancelled : public std::runtime_error {
 public:
  EUpdateCancelled() : std::runtime_error("the update check was stopped") {}
};

}  // namespace bw
