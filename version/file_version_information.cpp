/*
 * Reads the program's version note from an ELF file into a TApFileVersionInformation.
 * ReadFileVersionInformation checks that the path exists, then SearchFile hands a TFileByteSource
 * to FindElfNote. FindValue searches the returned descriptor of zero-terminated "key=value" texts
 * for each of kVersionKeys, each extra key and the two flag keys. TypeName comes from the ELF
 * header alone, so it is set even without a note; FileType and the flags are set only when a note
 * is found.
 */
#include "version/file_version_information.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/same_text.h"
#include "common/str_to_int.h"
#include "version/byte_source.h"
#include "version/elf_note_reader.h"
#include "version/version_keys.h"

namespace bw {
namespace {

// Used when the caller's path is empty; read_symlink also turns it into the executable's real path
// for FileName.
constexpr char kRunningExecutable[] = "/proc/self/exe";

// The fields that hold the texts of kVersionKeys, in the same order.
constexpr std::string TApFileVersionInformation::*kTextFields[] = {
    &TApFileVersionInformation::CompanyName,      &TApFileVersionInformation::FileDescription,
    &TApFileVersionInformation::FileVersion,      &TApFileVersionInformation::InternalName,
    &TApFileVersionInformation::LegalCopyRight,   &TApFileVersionInformation::LegalTradeMarks,
    &TApFileVersionInformation::OriginalFileName, &TApFileVersionInformation::ProductName,
    &TApFileVersionInformation::ProductVersion,   &TApFileVersionInformation::Comments,
    &TApFileVersionInformation::SpecialBuild,     &TApFileVersionInformation::PrivateBuild,
};
// Only the lengths are checked here; the order of the two tables must be kept matching by hand.
static_assert(std::size(kTextFields) == kVersionKeys.size());

// The value of the first "key=value" text of the descriptor whose key matches.
std::optional<std::string> FindValue(std::string_view descriptor, std::string_view key) {
  // The first match wins, so a later duplicate key is ignored; texts without '=' are skipped.
  // Example: in "A=1\0B=2\0" with key "B", "A=1" fails, start becomes 4, and "2" is returned.
  size_t start = 0;
  while (start < descriptor.size()) {
    size_t end = descriptor.find('\0', start);
    // Without a final zero byte, the last text runs to the end of the descriptor.
    if (end == std::string_view::npos) end = descriptor.size();
    const std::string_view pair = descriptor.substr(start, end - start);
    const size_t separator = pair.find('=');
    if (separator != std::string_view::npos && SameText(pair.substr(0, separator), key)) {
      return std::string(pair.substr(separator + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string TypeName(const TElfNoteSearch& elf) {
  if (!elf.isElf) return "";
  switch (elf.fileType) {
    case ET_REL:
      return "ELF relocatable object";
    case ET_EXEC:
      return "ELF executable";
    case ET_DYN:
      // A position-independent executable is also ET_DYN; only a program interpreter tells it
      // apart from a shared library.
      return elf.hasInterpreter ? "ELF executable" : "ELF shared object";
    case ET_CORE:
      return "ELF core dump";
    default:
      return "ELF file";
  }
}

std::string FileType(const TElfNoteSearch& elf) {
  if (elf.fileType == ET_EXEC || (elf.fileType == ET_DYN && elf.hasInterpreter))
    return "Application";
  if (elf.fileType == ET_DYN) return "Shared Library";
  return "Unknown";
}

void ReadFlags(std::string_view descriptor, TApFileVersionInformation& info) {
  auto flagsOf = [descriptor](std::string_view key) -> uint32_t {
    const auto text = FindValue(descriptor, key);
    // A missing key or a text that is not an integer counts as 0, which clears every flag after
    // the AND below.
    return static_cast<uint32_t>(text ? TryStrToInt(*text).value_or(0) : 0);
  };
  // A flag is set only when both keys have its bit. Example: FileFlagsMask=1 and FileFlags=3 give
  // 1, so only IsDebug is set.
  const uint32_t flags = flagsOf(kFileFlagsMaskKey) & flagsOf(kFileFlagsKey);
  info.IsDebug = flags & kFlagDebug;
  info.IsPreRelease = flags & kFlagPreRelease;
  info.IsPatched = flags & kFlagPatched;
  info.IsPrivateBuild = flags & kFlagPrivateBuild;
  info.IsInfoInferred = flags & kFlagInfoInferred;
  info.IsSpecialBuild = flags & kFlagSpecialBuild;
}

// The note of an existing file, or none when it cannot be read.
TElfNoteSearch SearchFile(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; fstat then passes only regular
  // files to the note search.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  TElfNoteSearch search;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const TFileByteSource file(fd, static_cast<uint64_t>(status.st_size));
    search = FindElfNote(file, kVersionNoteOwner, kVersionNoteType);
  }
  ::close(fd);
  return search;
}

}  // namespace

TApFileVersionInformation ReadFileVersionInformation(const std::string& path,
                                                     const std::vector<std::string>& extraKeys) {
  const std::string readPath = path.empty() ? kRunningExecutable : path;
  struct stat status {};
  // stat follows symlinks, and a folder throws just like a missing file. Other kinds, such as
  // devices, pass here and give empty texts later.
  if (::stat(readPath.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) throw EFileDoesNotExist();

  TApFileVersionInformation info;
  info.FileName = path;
  if (path.empty()) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink(kRunningExecutable, error);
    info.FileName = error ? kRunningExecutable : executable.string();
  }
  // The extra keys are listed before the search, so they appear with empty values even when the
  // file has no note.
  for (const auto& key : extraKeys) info.ExtraValues.emplace_back(key, "");

  const TElfNoteSearch elf = SearchFile(readPath);
  info.TypeName = TypeName(elf);
  if (!elf.descriptor) return info;
  const std::string_view descriptor = *elf.descriptor;
  for (size_t i = 0; i < kVersionKeys.size(); ++i) {
    // The member pointer selects the field that belongs to key i.
    info.*kTextFields[i] = FindValue(descriptor, kVersionKeys[i]).value_or("");
  }
  for (auto& [key, value] : info.ExtraValues) value = FindValue(descriptor, key).value_or("");
  info.FileType = FileType(elf);
  ReadFlags(descriptor, info);
  return info;
}

}  // namespace bw
