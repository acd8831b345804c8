// Cost per picture of the classification step: LoadFromGraphicStream and the
// engine's queries (make, software, capture date), on generated pictures laid
// out as cameras write them. One iteration is one picture, so the time column
// is the cost per picture in microseconds.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/memory_stream.h"
#include "engine/classify_picture.h"
#include "metadata/exif_data.h"
#include "testgen/picture_generator.h"

namespace {

using bw::testgen::TExifRecipe;
using bw::testgen::TPictureRecipe;

std::vector<bw::TMemoryStream> Pictures(int kind) {
  std::vector<bw::TMemoryStream> pictures;
  for (uint64_t seed = 1; seed <= 16; ++seed) {
    TExifRecipe exif;
    exif.software = "PixelForge 3.2";
    exif.bigEndian = seed % 2 == 0;
    exif.thumbnail = kind == 1;
    exif.makerNote = exif.gps = exif.interop = kind == 1;
    TPictureRecipe recipe = bw::testgen::CameraPicture(exif, seed);
    recipe.width = 640;
    recipe.height = 480;
    if (kind == 2) recipe.segments = {bw::testgen::TSegmentKind::Jfif};
    pictures.emplace_back(bw::testgen::MakePicture(recipe));
  }
  return pictures;
}

// kind 0: EXIF without thumbnail; 1: EXIF with sub-directories, maker note
// and thumbnail; 2: no metadata (JFIF only).
void BM_ClassifyPicture(benchmark::State& state) {
  auto pictures = Pictures(static_cast<int>(state.range(0)));
  bw::TExifData exifData;
  size_t i = 0;
  for (auto _ : state) {
    auto result = bw::ClassifyPicture(exifData, pictures[i++ % pictures.size()],
                                      bw::TOriginFilter::CameraOrSoftware, bw::TSortMode::Day);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyPicture)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("kind")
    ->Unit(benchmark::kMicrosecond);

// The load alone followed by the three queries, without the classification wrapper.
void BM_LoadAndQuery(benchmark::State& state) {
  auto pictures = Pictures(1);
  bw::TExifData exifData;
  size_t i = 0;
  for (auto _ : state) {
    bw::TMemoryStream& picture = pictures[i++ % pictures.size()];
    picture.Seek(0);
    exifData.LoadFromGraphicStream(picture);
    const bw::TExifTag* make = exifData.Section(bw::TSectionKind::skMainImage).Find(bw::kTagMake);
    const bw::TExifTag* software =
        exifData.Section(bw::TSectionKind::skMainImage).Find(bw::kTagSoftware);
    benchmark::DoNotOptimize(make ? make->ToString().size() : 0);
    benchmark::DoNotOptimize(software ? software->ToString().size() : 0);
    benchmark::DoNotOptimize(exifData.DateTimeOriginal().ToText("yyyy-mm-dd\\"));
    exifData.Clear(true);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadAndQuery)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
