/*
 * Raw POSIX helpers that load or store a whole file as bytes, and list every offset where a byte
 * run occurs. Reads and writes loop until every byte has moved, and retry calls that a signal cut
 * short. Any failure ends in FailOnFile, which turns the current errno into a std::runtime_error.
 */
#include "testgen/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bw::testgen {

void FailOnFile(const std::string& what, const std::string& path) {
  throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailOnFile("open", path);
  std::vector<uint8_t> bytes;
  struct stat info {};
  // The size is only a capacity hint; the loop still reads until end of file.
  if (fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes.insert(bytes.end(), buffer, buffer + got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // close may overwrite errno, so the read's error is restored before FailOnFile formats it.
      const int saved = errno;
      close(fd);
      errno = saved;
      FailOnFile("read", path);
    }
  }
  close(fd);
  return bytes;
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailOnFile("create", path);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A write that moves no bytes also counts as a failure, so the loop cannot spin forever.
    if (put <= 0) {
      const int saved = errno;
      close(fd);
      errno = saved;
      FailOnFile("write", path);
    }
    done += static_cast<size_t>(put);
  }
  // Errors that surface only when the descriptor closes are reported as a failed write.
  if (close(fd) != 0) FailOnFile("write", path);
}

std::vector<uint64_t> FindAll(const std::vector<uint8_t>& haystack,
                              const std::vector<uint8_t>& needle) {
  std::vector<uint64_t> found;
  if (needle.empty() || needle.size() > haystack.size()) return found;
  const uint8_t* begin = haystack.data();
  const uint8_t* end = begin + haystack.size();
  const uint8_t* at = begin;
  while (static_cast<size_t>(end - at) >= needle.size()) {
    const void* hit = memmem(at, static_cast<size_t>(end - at), needle.data(), needle.size());
    if (!hit) break;
    const uint8_t* p = static_cast<const uint8_t*>(hit);
    found.push_back(static_cast<uint64_t>(p - begin));
    // Stepping one byte past each hit lets matches overlap: "aa" in "aaaa" yields 0, 1 and 2.
    at = p + 1;
  }
  return found;
}

}  // namespace bw::testgen
