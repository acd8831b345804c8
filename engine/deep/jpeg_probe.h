#pragma once
// Whether a JPEG stream decodes whole, and where it stops being valid: libjpeg
// decodes it at 1/8 scale (or rows of it at full scale), fed one unit (a
// cluster, or a 4 KiB piece off a cluster volume) at a time, so that a break
// is placed in a unit and a row of MCUs. A corrupt-data warning of libjpeg
// counts as the end of valid data.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bw {

enum class TProbeOutcome {
  Valid,      // every row decoded and the end marker read, with no warning
  Corrupt,    // libjpeg warned of corrupt data
  OutOfData,  // the units ended before the end marker
  Failed,     // libjpeg gave up: bad or unsupported header, memory limit, too many scans
  Stopped,    // the row callback asked to stop
};

struct TProbePosition {
  size_t unit = 0;            // unit being read; the unit count when all were used
  size_t unitOffset = 0;      // bytes of that unit consumed
  uint64_t streamOffset = 0;  // bytes consumed from the stream's start
  unsigned imcuRow = 0;       // rows of MCUs completed in the current scan
  int scan = 0;               // start-of-scan markers seen
};

struct TProbeFrame {
  bool headerRead = false;  // false when libjpeg did not get through the header
  unsigned width = 0, height = 0, components = 0;
  bool progressive = false, arithmetic = false;
  unsigned restartInterval = 0;  // MCUs, 0 when none
  unsigned mcusPerRow = 0;       // of an interleaved scan
  unsigned imcuRows = 0;
  unsigned imcuHeight = 0;                                           // pixel rows per row of MCUs
  unsigned outputWidth = 0, outputHeight = 0, outputComponents = 0;  // the 1/8-scale picture
};

struct TProbeResult {
  TProbeOutcome outcome = TProbeOutcome::Failed;
  int messageCode = -1;  // libjpeg's message code of the warning or error
  std::string message;
  TProbePosition stop;  // behind the end marker when valid
  TProbeFrame frame;
  size_t unitsRead = 0;
  // Per unit: rows of MCUs completed, and the scan, when libjpeg asked for
  // the unit; kNotReached for the units it never asked for.
  std::vector<unsigned> imcuRowAtUnit;
  std::vector<int> scanAtUnit;
  // Valid pictures: false when a progressive picture's end marker came before
  // its scans gave every coefficient its last bits (the picture is missing a
  // part that libjpeg does not warn of: its pieces ended early).
  bool coefficientsComplete = true;

  bool Valid() const { return outcome == TProbeOutcome::Valid; }
  bool Whole() const { return Valid() && coefficientsComplete; }
};

inline constexpr unsigned kNotReached = ~0u;

struct TProbeOptions {
  long maxMemory = 128L << 20;  // what libjpeg may allocate (a progressive picture keeps
                                // all its coefficients: about 3 bytes a pixel)
  int maxScans = 256;
  // Gets each row of the 1/8-scale picture (brightness only for colour
  // pictures) with its index; returns false to stop decoding.
  std::function<bool(unsigned rowIndex, std::span<const uint8_t> row)> onRow;
  // Rows at full scale instead, in the file's own colour (Y, Cb, Cr per
  // pixel for a colour picture, chroma repeated, not smoothed); only rows
  // [firstRow, endRow) reach onRow, the others are decoded without being built.
  bool fullScale = false;
  unsigned firstRow = 0, endRow = 0;
};

// Decodes the stream made of `units` in order. Exceptions thrown by onRow
// come out of here once libjpeg is cleaned up.
TProbeResult ProbeJpeg(std::span<const std::span<const uint8_t>> units,
                       const TProbeOptions& options = {});

// Splits `bytes`, which start at volume offset `offset`, into units that end
// on the boundaries origin + k × unitSize: the first unit runs to the first
// boundary behind `offset`. unitSize must not be 0.
std::vector<std::span<const uint8_t>> SplitIntoUnits(std::span<const uint8_t> bytes,
                                                     uint64_t offset, uint64_t origin,
                                                     uint64_t unitSize);

}  // namespace bw
