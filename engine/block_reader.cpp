#include "engine/block_reader.h"
#include <stdexcept>
namespace bw {
struct TBlockReader::TPending {};
TBlockReader::TBlockReader(IVolume& volume, uint32_t blockSize, TReaderHooks hooks, bool overlap)
    : volume_(volume), blockSize_(blockSize), hooks_(std::move(hooks)), overlap_(overlap) {}
TBlockReader::~TBlockReader() = default;
uint32_t TBlockReader::BlockSizeFor(uint32_t sectorSize) { return kDefaultBlockSize / sectorSize * sectorSize; }
void TBlockReader::Start() { throw std::logic_error("reader not built yet"); }
void TBlockReader::Stop() {}
const uint8_t* TBlockReader::PeekBytes(size_t) { return nullptr; }
std::span<const uint8_t> TBlockReader::Span() { return {}; }
bool TBlockReader::Ended() { return true; }
}  // namespace bw
