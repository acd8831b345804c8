/*
 * Tries the direct opener first and asks the disk service only after EACCES or EPERM. A descriptor
 * from the service is used only once NamesSameFile matches it to path. Every other answer falls
 * back to the direct failure, some with a denial reason added.
 */
#include "platform/asking_volume_opener.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/posix_volume.h"

namespace bw {

namespace {

// The service was asked for path; a descriptor of anything else (the path
// replaced in between) is not the volume the user chose.
bool NamesSameFile(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  if ((opened.st_mode & S_IFMT) != (named.st_mode & S_IFMT)) return false;
  // Block devices match by device number, so any node of the same device passes.
  if (S_ISBLK(opened.st_mode)) return opened.st_rdev == named.st_rdev;
  // Anything else must be the same inode on the same device.
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

TOpenOutcome TAskingVolumeOpener::Open(const std::string& path) {
  TOpenOutcome direct = direct_.Open(path);
  if (direct.result == TOpenResult::Ok || (direct.error != EACCES && direct.error != EPERM)) return direct;

  TDiskServiceReply reply = service_.OpenReadOnly(path);
  switch (reply.answer) {
    case TDiskServiceAnswer::Opened:
      if (reply.fd.Valid() && NamesSameFile(reply.fd.Get(), path))
        return OpenVolumeFromDescriptor(std::move(reply.fd), path);
      // A descriptor that fails the check gives the direct failure with no denial set.
      return direct;
    case TDiskServiceAnswer::Refused:
    case TDiskServiceAnswer::Cancelled:
    case TDiskServiceAnswer::TimedOut:
      direct.denial = TOpenDenial::PermissionNotGiven;
      return direct;
    case TDiskServiceAnswer::Busy:
      direct.denial = TOpenDenial::DeviceInUse;
      return direct;
    case TDiskServiceAnswer::NoService:
    case TDiskServiceAnswer::NotManaged:
    case TDiskServiceAnswer::Failed:
      break;
  }
  return direct;
}

}  // namespace bw
