#include "engine/jpeg_carver.h"
namespace bw {
void RunPictureLoop(TBlockReader&, TMemoryStream&, IPictureSink&, const std::atomic<bool>&) {}
}  // namespace bw
