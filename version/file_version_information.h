#pragma once
// The version block of a program file, as the About page and the update check
// read it: the twelve texts of the block, its file type and flags.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bw {

struct TApFileVersionInformation {
  std::string FileName;  // the path of the file read
  std::string TypeName;  // what kind of file it is, e.g. "ELF executable"; empty when not ELF
  // The block's texts, in the order of kVersionKeys; empty when the block lacks them.
  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;
  std::string InternalName;
  std::string LegalCopyRight;
  std::string LegalTradeMarks;
  std::string OriginalFileName;
  std::string ProductName;
  std::string ProductVersion;
  std::string Comments;
  std::string SpecialBuild;
  std::string PrivateBuild;
  std::string FileType;  // "Application", "Shared Library" or "Unknown"; empty without a block
  bool IsDebug = false;
  bool IsPreRelease = false;
  bool IsSpecialBuild = false;
  bool IsPrivateBuild = false;
  bool IsPatched = false;
  bool IsInfoInferred = false;
  std::vector<std::pair<std::string, std::string>> ExtraValues;  // the keys a caller asked for
};

class EFileDoesNotExist : public std::runtime_error {
 public:
  EFileDoesNotExist() : std::runtime_error("File does not exist.") {}
};

// Reads the version block of the file at `path`, or of the running executable
// when `path` is empty. Throws EFileDoesNotExist when there is no such file (a
// folder is none); a file that cannot be read, is not ELF or has no block
// gives empty texts. `extraKeys` are looked up too and listed in ExtraValues.
TApFileVersionInformation ReadFileVersionInformation(
    const std::string& path, const std::vector<std::string>& extraKeys = {});

}  // namespace bw
