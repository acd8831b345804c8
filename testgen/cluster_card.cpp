/*
 * Creates a FAT12/16/32 or exFAT card image and writes file bytes straight into chosen clusters.
 * The constructor sizes a fresh file, optionally writes a partition table, formats the volume by
 * running mkfs.fat or mkfs.exfat, and reads the boot sector back into a cluster geometry.
 * WriteClusters and WriteInPieces place bytes using placed_, the geometry of that first format.
 * Reformat formats again and updates only formatted_, so pieces computed earlier keep their
 * offsets. All access goes through fd_ with positioned reads and writes that retry partial
 * transfers.
 */
#include "testgen/cluster_card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "testgen/file_bytes.h"
#include "testgen/run_program.h"

namespace bw::testgen {

namespace {

constexpr uint64_t kSector = 512;
constexpr size_t kCopyChunk = 1 << 20;
// 33 sectors of 512 bytes give 16,896 bytes kept free at the end of a GPT disk.
constexpr uint64_t kGptTail = 33 * kSector;  // backup entries and header

// Reads `bytes` bytes little-endian. For example {0x00, 0x02} gives 512.
uint64_t Le(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

void PreadAll(int fd, uint8_t* out, size_t size, uint64_t offset, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailOnFile("read", path);
    // A zero-byte read means the file is shorter than the range asked for; it is reported instead
    // of looping for ever.
    if (got == 0) throw std::runtime_error("cannot read " + path + ": it ends early");
    done += static_cast<size_t>(got);
  }
}

void PwriteAll(int fd, const uint8_t* data, size_t size, uint64_t offset, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put = pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) FailOnFile("write", path);
    done += static_cast<size_t>(put);
  }
}

// Copies `size` bytes between two files; zero chunks are skipped when the
// target is known to hold zeros there.
void CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t size,
               bool targetIsZero, const std::string& path) {
  std::vector<uint8_t> chunk(kCopyChunk);
  for (uint64_t done = 0; done < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, size - done));
    PreadAll(from, chunk.data(), n, fromOffset + done, path);
    // A chunk is skipped only if the target already holds zeros and every byte read is zero.
    // Skipping then leaves the same result without a write.
    bool zero = targetIsZero;
    for (size_t i = 0; zero && i < n; ++i) zero = chunk[i] == 0;
    if (!zero) PwriteAll(to, chunk.data(), n, toOffset + done, path);
    done += n;
  }
}

// Gives the MBR partition type byte for each file system. A value outside the enumerators gives 0.
uint8_t MbrType(TCardFileSystem fileSystem) {
  switch (fileSystem) {
    case TCardFileSystem::Fat12:
      return 0x01;
    case TCardFileSystem::Fat16:
      return 0x0E;
    case TCardFileSystem::Fat32:
      return 0x0C;
    case TCardFileSystem::ExFat:
      return 0x07;
  }
  return 0;
}

}  // namespace

const char* FileSystemName(TCardFileSystem fileSystem) {
  switch (fileSystem) {
    case TCardFileSystem::Fat12:
      return "fat12";
    case TCardFileSystem::Fat16:
      return "fat16";
    case TCardFileSystem::Fat32:
      return "fat32";
    case TCardFileSystem::ExFat:
      return "exfat";
  }
  return "?";
}

TClusterCard::TClusterCard(const std::string& imagePath, const TCardFormat& format)
    : path_(std::filesystem::absolute(imagePath).string()), format_(format) {
  // x & (x - 1) is zero only for powers of two. 4096 passes, while 6144 (6144 & 6143 = 4096) is
  // refused.
  if (format.clusterSize < 512 || (format.clusterSize & (format.clusterSize - 1)))
    throw std::invalid_argument("the cluster size must be a power of two of at least 512 bytes");
  if (format.diskSize % kSector)
    throw std::invalid_argument("the card size must be a whole number of 512-byte sectors");
  struct stat info {};
  if (lstat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    throw std::runtime_error(path_ +
                             " exists and is not a regular file; the card image is written only "
                             "to a file");
  // The old file is removed and then created with O_EXCL, so the card always starts from an
  // all-zero file of exactly diskSize bytes.
  std::filesystem::remove(path_);
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) FailOnFile("create", path_);
  try {
    if (ftruncate(fd_, static_cast<off_t>(format.diskSize)) != 0) FailOnFile("size", path_);
    if (format.table != TPartitionTable::None) {
      // The partition runs from partitionStart to the disk end, less the GPT tail when the table
      // is a GPT.
      const uint64_t end = format.diskSize - (format.table == TPartitionTable::Gpt ? kGptTail : 0);
      if (format.partitionStart >= end)
        throw std::invalid_argument("the partition start lies beyond the card's end");
      for (const TSectorWrite& write :
           OnePartitionTable(format.table, format.diskSize, format.partitionStart,
                             end - format.partitionStart, MbrType(format.fileSystem)))
        PwriteAll(fd_, write.bytes.data(), write.bytes.size(), write.offset, path_);
    }
    MakeFileSystem(format.clusterSize, true);
    // Both geometries start out equal; only Reformat can make them differ.
    placed_ = formatted_ = ReadGeometry();
  } catch (...) {
    // A constructor that throws never reaches the destructor, so the descriptor is closed here
    // before the exception goes on.
    close(fd_);
    throw;
  }
}

TClusterCard::~TClusterCard() {
  if (fd_ >= 0) close(fd_);
}

void TClusterCard::MakeFileSystem(uint32_t clusterSize, bool fresh) {
  const bool partitioned = format_.table != TPartitionTable::None;
  const uint64_t start = partitioned ? format_.partitionStart : 0;
  // For a GPT the volume stops short of the backup tail, so mkfs never overwrites it.
  const uint64_t end = format_.diskSize - (format_.table == TPartitionTable::Gpt ? kGptTail : 0);
  if (format_.fileSystem != TCardFileSystem::ExFat) {
    if (clusterSize > 65536) throw std::invalid_argument("FAT clusters hold at most 65,536 bytes");
    // FAT12 or FAT16 is chosen by the enumerator; anything else gets FAT32.
    const int bits = format_.fileSystem == TCardFileSystem::Fat12   ? 12
                     : format_.fileSystem == TCardFileSystem::Fat16 ? 16
                                                                    : 32;
    // mkfs.fat formats a partition in place; its size goes in KiB.
    RunProgram({"mkfs.fat", "-F", std::to_string(bits), "-S", "512", "-s",
                std::to_string(clusterSize / 512), "-h", std::to_string(start / kSector),
                "--offset", std::to_string(start / kSector), "-i", "4B5A0519", "-n", "CARD", path_,
                std::to_string((end - start) / 1024)});
    return;
  }
  // Without a partition table the whole image file is the volume, so mkfs.exfat can format it in
  // place.
  if (!partitioned) {
    RunProgram({"mkfs.exfat", "-c", std::to_string(clusterSize), "-L", "CARD", path_});
    return;
  }
  // mkfs.exfat formats whole files only: the partition is formatted in a
  // scratch file holding its current bytes, which then go back in place.
  const std::string scratchPath = path_ + ".partition";
  std::filesystem::remove(scratchPath);
  // The scratch file is created next to the image with O_EXCL and removed on both the success and
  // the failure path.
  const int scratch = open(scratchPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (scratch < 0) FailOnFile("create", scratchPath);
  try {
    if (ftruncate(scratch, static_cast<off_t>(end - start)) != 0) FailOnFile("size", scratchPath);
    CopyRange(fd_, start, scratch, 0, end - start, true, scratchPath);
    RunProgram({"mkfs.exfat", "-c", std::to_string(clusterSize), "-L", "CARD", scratchPath});
    // A fresh partition holds only zeros: zero chunks need no copy back.
    CopyRange(scratch, 0, fd_, start, end - start, fresh, path_);
  } catch (...) {
    close(scratch);
    std::filesystem::remove(scratchPath);
    throw;
  }
  close(scratch);
  std::filesystem::remove(scratchPath);
}

// Derives the data area from the boot sector at the volume start, using the standard FAT BPB or
// exFAT field offsets.
TClusterGeometry TClusterCard::ReadGeometry() const {
  TClusterGeometry g;
  g.volumeStart = format_.table == TPartitionTable::None ? 0 : format_.partitionStart;
  g.volumeSize =
      format_.diskSize - g.volumeStart - (format_.table == TPartitionTable::Gpt ? kGptTail : 0);
  uint8_t boot[512];
  PreadAll(fd_, boot, sizeof boot, g.volumeStart, path_);
  if (format_.fileSystem == TCardFileSystem::ExFat) {
    // The exFAT sector and cluster sizes are stored as shifts. Shifts 9 and 3 give 512-byte
    // sectors and 4096-byte clusters.
    const uint64_t sector = uint64_t{1} << boot[108];
    g.clusterSize = static_cast<uint32_t>(sector << boot[109]);
    g.dataStart = g.volumeStart + Le(boot + 88, 4) * sector;
    g.clusterCount = Le(boot + 92, 4);
  } else {
    const uint64_t sector = Le(boot + 11, 2);
    g.clusterSize = static_cast<uint32_t>(sector * boot[13]);
    // The 16-bit field is zero on FAT32, which keeps its table size in the 32-bit field. Total
    // sectors below use the same fallback.
    const uint64_t fatSectors = Le(boot + 22, 2) ? Le(boot + 22, 2) : Le(boot + 36, 4);
    // Root entries are 32 bytes each: 512 entries fill 32 sectors of 512 bytes. FAT32 stores 0,
    // which gives 0 sectors.
    const uint64_t rootSectors = (Le(boot + 17, 2) * 32 + sector - 1) / sector;
    const uint64_t totalSectors = Le(boot + 19, 2) ? Le(boot + 19, 2) : Le(boot + 32, 4);
    // With 32 reserved sectors, 2 tables of 1000 sectors and no root area, data begins at sector
    // 2032, that is 1,040,384 bytes into the volume.
    const uint64_t dataSector = Le(boot + 14, 2) + boot[16] * fatSectors + rootSectors;
    g.dataStart = g.volumeStart + dataSector * sector;
    g.clusterCount = (totalSectors - dataSector) / boot[13];
  }
  // A zero cluster size or count means the boot sector did not hold a readable geometry.
  if (g.clusterSize == 0 || g.clusterCount == 0)
    throw std::runtime_error("the formatted card " + path_ + " has no readable boot sector");
  return g;
}

void TClusterCard::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  // Writes are bounded by the whole disk, not by the volume, so the partition table area can also
  // be written.
  if (offset + bytes.size() > format_.diskSize)
    throw std::out_of_range("a write runs past the card's end");
  PwriteAll(fd_, bytes.data(), bytes.size(), offset, path_);
}

std::vector<uint8_t> TClusterCard::ReadAt(uint64_t offset, size_t length) const {
  std::vector<uint8_t> bytes(length);
  PreadAll(fd_, bytes.data(), length, offset, path_);
  return bytes;
}

TPiece TClusterCard::WriteClusters(uint64_t cluster, std::span<const uint8_t> bytes) {
  // The byte count is rounded up to whole clusters. 10,000 bytes with 4096-byte clusters need 3.
  const uint64_t clusters = (bytes.size() + placed_.clusterSize - 1) / placed_.clusterSize;
  // Data clusters are numbered from 2 in FAT and exFAT, so lower numbers are refused.
  if (cluster < 2 || cluster + clusters > placed_.EndCluster())
    throw std::out_of_range("clusters " + std::to_string(cluster) + " to " +
                            std::to_string(cluster + clusters) + " lie outside the data area");
  const uint64_t offset = placed_.ClusterOffset(cluster);
  WriteAt(offset, bytes);
  // The piece records the exact byte length, not the rounded cluster span; the rest of the last
  // cluster is left untouched.
  return TPiece{offset, bytes.size()};
}

std::vector<TPiece> TClusterCard::WriteInPieces(std::span<const uint8_t> bytes,
                                                const std::vector<uint64_t>& firstClusters,
                                                const std::vector<uint64_t>& clusterCounts) {
  // With 20,000 bytes, 4096-byte clusters, first clusters {100, 500} and counts {3}, piece one is
  // 12,288 bytes at cluster 100 and piece two the remaining 7,712 bytes at cluster 500.
  if (firstClusters.empty() || clusterCounts.size() + 1 != firstClusters.size())
    throw std::invalid_argument("a file in N pieces needs N first clusters and N - 1 lengths");
  std::vector<TPiece> pieces;
  size_t done = 0;
  for (size_t i = 0; i < firstClusters.size(); ++i) {
    const size_t length = i + 1 < firstClusters.size()
                              ? static_cast<size_t>(clusterCounts[i] * placed_.clusterSize)
                              : bytes.size() - done;
    // Pieces are written as the loop goes, so when a later piece is refused, the earlier ones are
    // already on the card.
    if (length == 0 || done + length > bytes.size())
      throw std::invalid_argument("the pieces do not divide the file: piece " +
                                  std::to_string(i + 1) + " would be empty or too long");
    pieces.push_back(WriteClusters(firstClusters[i], bytes.subspan(done, length)));
    done += length;
  }
  return pieces;
}

void TClusterCard::Reformat(uint32_t clusterSize) {
  // fresh is false because the volume is no longer all zeros, so the exFAT copy-back must write
  // every chunk.
  MakeFileSystem(clusterSize, false);
  formatted_ = ReadGeometry();
}

}  // namespace bw::testgen
