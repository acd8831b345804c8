/*
 * Wraps the C probe for C++ callers. ProbeJpeg flattens spans into the C request's parallel arrays
 * and lets the C code write the per-unit vectors in place. It forwards rows to onRow through
 * RelayRow, and then copies the C result into C++ types. An exception thrown by onRow is stored
 * rather than passed through libjpeg, and it is rethrown once bw_probe_jpeg has returned.
 * SplitIntoUnits cuts a byte range into units that end on a grid of fixed-size boundaries.
 */
#include "engine/deep/jpeg_probe.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/deep/jpeg_probe_c.h"

namespace {

struct TRowRelay {
  const bw::TProbeOptions* options;
  std::exception_ptr failure;
};

}  // namespace

// Called from C: nothing may be thrown through libjpeg's frames.
extern "C" {
// Maps onRow returning true to 0 (go on) and false to 1 (stop).
static int RelayRow(void* context, const unsigned char* row, unsigned index, unsigned width,
                    unsigned components) {
  auto* relay = static_cast<TRowRelay*>(context);
  try {
    return relay->options->onRow(index, std::span<const uint8_t>(row, size_t{width} * components))
               ? 0
               : 1;
  } catch (...) {
    // Stores the exception and asks the C code to stop, so that libjpeg is destroyed before the
    // exception is rethrown.
    relay->failure = std::current_exception();
    return 1;
  }
}
}

namespace bw {

namespace {

// Any code outside the known outcomes counts as Failed.
TProbeOutcome Outcome(int outcome) {
  switch (outcome) {
    case BW_PROBE_VALID:
      return TProbeOutcome::Valid;
    case BW_PROBE_CORRUPT:
      return TProbeOutcome::Corrupt;
    case BW_PROBE_OUT_OF_DATA:
      return TProbeOutcome::OutOfData;
    case BW_PROBE_STOPPED:
      return TProbeOutcome::Stopped;
    default:
      return TProbeOutcome::Failed;
  }
}

}  // namespace

TProbeResult ProbeJpeg(std::span<const std::span<const uint8_t>> units,
                       const TProbeOptions& options) {
  // These arrays must outlive bw_probe_jpeg, because the request points into them.
  std::vector<const unsigned char*> data;
  std::vector<size_t> sizes;
  data.reserve(units.size());
  sizes.reserve(units.size());
  for (std::span<const uint8_t> unit : units) {
    data.push_back(unit.data());
    sizes.push_back(unit.size());
  }
  TProbeResult result;
  // Sized to the unit count, because the C code writes one entry per unit through the raw
  // pointers.
  result.imcuRowAtUnit.resize(units.size());
  result.scanAtUnit.resize(units.size());
  TRowRelay relay{&options, nullptr};

  bw_probe_request request{};
  request.unit_data = data.data();
  request.unit_size = sizes.data();
  request.unit_count = units.size();
  request.max_memory = options.maxMemory;
  request.max_scans = options.maxScans;
  // With no onRow, no callback is installed and rows are only decoded.
  request.on_row = options.onRow ? RelayRow : nullptr;
  request.row_context = &relay;
  request.imcu_row_at_unit = result.imcuRowAtUnit.data();
  request.scan_at_unit = result.scanAtUnit.data();
  request.full_scale = options.fullScale ? 1 : 0;
  request.first_row = options.firstRow;
  request.end_row = options.endRow;
  // Left uninitialised here, because bw_probe_jpeg clears it first.
  bw_probe_result raw;
  bw_probe_jpeg(&request, &raw);
  // The relay is only set by a throwing onRow, which means the probe ended as Stopped.
  if (relay.failure) std::rethrow_exception(relay.failure);

  result.outcome = Outcome(raw.outcome);
  result.messageCode = raw.message_code;
  result.message = raw.message;
  result.stop = TProbePosition{raw.stop.unit, raw.stop.unit_offset, raw.stop.stream_offset,
                               raw.stop.imcu_row, raw.stop.scan};
  const bw_probe_frame& f = raw.frame;
  result.frame =
      TProbeFrame{f.header_read != 0, f.width,           f.height,           f.components,
                  f.progressive != 0, f.arithmetic != 0, f.restart_interval, f.mcus_per_row,
                  f.imcu_rows,        f.imcu_height,     f.output_width,     f.output_height,
                  f.output_components};
  result.unitsRead = raw.units_read;
  result.coefficientsComplete = raw.coefficients_complete != 0;
  return result;
}

std::vector<std::span<const uint8_t>> SplitIntoUnits(std::span<const uint8_t> bytes,
                                                     uint64_t offset, uint64_t origin,
                                                     uint64_t unitSize) {
  if (unitSize == 0) throw std::invalid_argument("units need a size");
  std::vector<std::span<const uint8_t>> units;
  size_t done = 0;
  while (done < bytes.size()) {
    // Takes the position relative to origin modulo unitSize. For example, with origin 100,
    // unitSize 4096 and at 50, phase is (4096 − 50) % 4096 = 4046 and room is 50, so the unit ends
    // at 100. An at of 4196 gives phase 0 and a whole unit.
    const uint64_t at = offset + done;
    // Distance to the next boundary behind `at` (a boundary at `at` itself
    // starts a whole unit).
    const uint64_t phase =
        (at >= origin ? at - origin : unitSize - (origin - at) % unitSize) % unitSize;
    const uint64_t room = unitSize - phase;
    // The last unit is cut short where `bytes` end.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(room, bytes.size() - done));
    units.push_back(bytes.subspan(done, length));
    done += length;
  }
  return units;
}

}  // namespace bw
