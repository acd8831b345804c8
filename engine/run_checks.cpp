/*
 * Runs the checks made before a scan. Each check either returns or throws ERunRefused, which
 * carries a TRunRefusal kind and the sentence for the user. CheckSource inspects the source with
 * stat. PrepareOutputFolder resolves the output through OutputFolderPath, refuses a file or a
 * folder on the scanned volume, and only then creates the folder and tests it. The report is
 * checked in CheckReportPath and created later in CreateReportFile. Relative paths resolve against
 * the current folder, and a vanished current folder is itself a refusal.
 */
#include "engine/run_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/picture_storage.h"
#include "i18n/translate.h"

namespace bw {

// The checks are ordered: unreachable path, folder (naming the device that holds it), anything but
// a regular file or block device, then a regular file of 0 bytes. A block device's size is not
// looked at here.
void CheckSource(const std::string& source, ISystemQueries& system) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0)
    throw ERunRefused(TRunRefusal::SourceMissing, source + ": " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) {
    const std::string device = system.DeviceHoldingPath(source);
    throw ERunRefused(
        TRunRefusal::SourceIsFolder,
        source + " is a folder, not a drive or an image. It lies on " +
            (device.empty() ? std::string("an unknown device") : device) +
            "; to scan that drive, unmount it and give the device (or its drive letter).");
  }
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
    throw ERunRefused(TRunRefusal::SourceNotAVolume,
                      source + " is neither a block device nor an image file.");
  // An empty image holds no pictures: said before anything is created.
  if (S_ISREG(info.st_mode) && info.st_size == 0)
    throw ERunRefused(TRunRefusal::EmptyImage, source + ": the image file is empty");
}

std::string MountedReadWriteWarning(const std::string& source) {
  return source +
         " is mounted read-write. The system may overwrite deleted pictures while it is scanned; "
         "unmount it first if you can.";
}

// Example: "pics" with working directory "/home/u" gives "/home/u/pics/", "." and "" both give
// "/home/u/", and "/data" stays absolute as "/data/".
std::string OutputFolderPath(const std::string& folder, const std::string& workingDirectory) {
  std::string path = folder;
  if (path.empty() || path[0] != '/') {
    std::string base = workingDirectory;
    if (base.empty() || base.back() != '/') base += '/';
    path = base + (path == "." ? "" : path);
  }
  if (path.back() != '/') path += '/';
  return path;
}

std::string PrepareOutputFolder(const std::string& output, const std::string& source,
                                ISystemQueries& system, const std::optional<TFileOwner>& owner) {
  if (output.empty())
    throw ERunRefused(TRunRefusal::NoOutputFolder,
                      "the output folder is empty; give the folder the pictures go into.");
  std::string workingFolder;
  if (output[0] != '/') {
    // A deleted current folder must not make the path relative to "/".
    std::error_code error;
    workingFolder = std::filesystem::current_path(error).string();
    if (error || workingFolder.empty() || workingFolder[0] != '/')
      throw ERunRefused(TRunRefusal::NoWorkingFolder,
                        "the current folder no longer exists, so \"" + output +
                            "\" can't be found; give the output folder as a full path.");
  }
  const std::string folder = OutputFolderPath(output, workingFolder);
  struct stat info {};
  // The trailing '/' is dropped before stat, because with it stat on a regular file fails instead
  // of succeeding, and OutputIsAFile would be missed; "/" stays whole. A name that does not exist
  // yet passes here.
  const std::string name = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
  if (::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    throw ERunRefused(TRunRefusal::OutputIsAFile, folder + " is not a folder.");
  // On the scanned drive every new file may land on a deleted picture; an
  // image file counts as the loop devices it backs, whose mounts write into it.
  if (system.FolderIsOnVolume(folder, source))
    throw ERunRefused(
        TRunRefusal::OutputOnScannedDrive,
        Translate("Please select a folder on a different drive!") + " " +
            Translate("You can't save the files to the same drive they get recovered from.") +
            " (" + folder + " lies on " + source + ")");
  // Creation comes after every check has passed, so a refused folder leaves nothing behind.
  try {
    ForceDirectories(folder, owner);
  } catch (const EOutputFailed& e) {
    throw ERunRefused(TRunRefusal::OutputNotCreated,
                      std::string("the output folder can't be created: ") + e.what());
  }
  // Creating files in the folder needs both write and search permission; access tests them with
  // the real user and group ids.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    throw ERunRefused(
        TRunRefusal::OutputNotWritable,
        "the output folder can't be written: " + std::string(std::strerror(errno)) + ": " + folder);
  return folder;
}

namespace {

// Empty for an absolute path, which OutputFolderPath leaves as it is.
std::string WorkingFolderFor(const std::string& path) {
  if (!path.empty() && path[0] == '/') return {};
  std::error_code error;
  const std::string folder = std::filesystem::current_path(error).string();
  if (error || folder.empty() || folder[0] != '/')
    throw ERunRefused(TRunRefusal::NoWorkingFolder,
                      "the current folder no longer exists, so \"" + path +
                          "\" can't be found; give the report file as a full path.");
  return folder;
}

// Keeps everything up to and including the last '/'; a path with no '/' gives npos + 1, which is
// 0, and so an empty string.
std::string ParentFolder(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

}  // namespace

// Example: "out/r.tsv" from "/home/u" becomes "/home/u/out/r.tsv/" and pop_back drops the added
// '/'. A name ending in '/' is refused first.
std::string CheckReportPath(const std::string& report, const std::string& source,
                            ISystemQueries& system) {
  if (report.empty() || report.back() == '/')
    throw ERunRefused(TRunRefusal::ReportNotCreated,
                      "the report needs a file name: \"" + report + "\"");
  std::string path = OutputFolderPath(report, WorkingFolderFor(report));
  path.pop_back();  // a file, not a folder
  struct stat info {};
  // lstat, so that a dangling link or a link to a folder also counts as taken.
  if (::lstat(path.c_str(), &info) == 0)
    throw ERunRefused(TRunRefusal::ReportTaken,
                      path + " exists already; the report is never written over a file.");
  if (system.FolderIsOnVolume(ParentFolder(path), source))
    throw ERunRefused(
        TRunRefusal::ReportOnScannedDrive,
        Translate("Please select a folder on a different drive!") + " " +
            Translate("You can't save the files to the same drive they get recovered from.") +
            " (" + path + " lies on " + source + ")");
  return path;
}

int CreateReportFile(const std::string& path) {
  try {
    ForceDirectories(ParentFolder(path));
  } catch (const EOutputFailed& e) {
    throw ERunRefused(TRunRefusal::ReportNotCreated,
                      std::string("the report's folder can't be created: ") + e.what());
  }
  // O_EXCL fails on any existing name, even one that appeared after CheckReportPath, and
  // O_NOFOLLOW refuses a link as the last component. The caller owns the returned descriptor.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    throw ERunRefused(
        error == EEXIST ? TRunRefusal::ReportTaken : TRunRefusal::ReportNotCreated,
        "the report can't be created: " + std::string(std::strerror(error)) + ": " + path);
  }
  return fd;
}

}  // namespace bw
