#pragma once
// An image file attached read-only as a loop device (with its partitions),
// detached again whatever the test's outcome. Needs root; Device() is empty
// when the image could not be attached.
#include <cstdio>
#include <string>

namespace bw::test {

// Output of a command, without the trailing newline; empty when it failed.
inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return {};
  char chunk[256];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  if (::pclose(pipe) != 0) return {};
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

class TAttachedImage {
 public:
  explicit TAttachedImage(const std::string& image)
      : device_(RunCommand("losetup -r -P -f --show '" + image + "'")) {}
  ~TAttachedImage() {
    if (!device_.empty()) RunCommand("losetup -d '" + device_ + "'");
  }
  TAttachedImage(const TAttachedImage&) = delete;
  TAttachedImage& operator=(const TAttachedImage&) = delete;
  const std::string& Device() const { return device_; }

 private:
  std::string device_;
};

}  // namespace bw::test
