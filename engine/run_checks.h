#pragma once
// The checks a front end runs before a scan starts, so that the window and
// the command line refuse the same things with the same words: the source is
// a drive or a non-empty image, the output folder is not a file, does not lie
// on the scanned drive, can be created and written. A source mounted
// read-write is no refusal: the front end warns in its own way.
#include <optional>
#include <stdexcept>
#include <string>

#include "common/file_owner.h"
#include "platform/system_queries.h"

namespace bw {

enum class TRunRefusal {
  SourceMissing,         // stat() failed
  SourceIsFolder,        // a folder, not a drive or an image
  SourceNotAVolume,      // neither a block device nor a regular file
  EmptyImage,            // an image file of 0 bytes
  NoOutputFolder,        // the output argument is empty
  NoWorkingFolder,       // a relative output, and the current folder is gone
  OutputIsAFile,         // the output path names something else than a folder
  OutputOnScannedDrive,  // writing there could land on a deleted picture
  OutputNotCreated,      // mkdir failed (read-only file system, ...)
  OutputNotWritable,     // the folder exists but can't be written
  ReportTaken,           // something of the report's name exists already
  ReportOnScannedDrive,  // as for the output folder
  ReportNotCreated,      // its folder or the file can't be made
};

// A check refused the scan; what() is the sentence for the user.
class ERunRefused : public std::runtime_error {
 public:
  ERunRefused(TRunRefusal refusal, const std::string& text)
      : std::runtime_error(text), refusal_(refusal) {}
  TRunRefusal Refusal() const { return refusal_; }

 private:
  TRunRefusal refusal_;
};

// The warning for a source mounted read-write (ISystemQueries::IsMountedReadWrite):
// the scan may go ahead, but the user should know the risk.
std::string MountedReadWriteWarning(const std::string& source);

// The source is a block device or an image file that holds bytes.
void CheckSource(const std::string& source, ISystemQueries& system);

// The output folder as the job wants it: absolute, ending with '/'.
std::string OutputFolderPath(const std::string& folder, const std::string& workingDirectory);

// Resolves the output folder (a relative one against the current folder),
// checks it, and creates it; returns it ending with '/'. Nothing is created
// when a check fails. Folders it creates go to `owner`, when given.
std::string PrepareOutputFolder(const std::string& output, const std::string& source,
                                ISystemQueries& system,
                                const std::optional<TFileOwner>& owner = {});

// The report file's path, made absolute like the output folder's and checked
// as it is: not on the scanned drive, and no file or folder of that name yet.
// Nothing is created.
std::string CheckReportPath(const std::string& report, const std::string& source,
                            ISystemQueries& system);

// Creates the report file (and its missing folders) for writing; never opens
// one that exists, nor follows a link. Returns the descriptor.
int CreateReportFile(const std::string& path);

}  // namespace bw
