/*
 * Builds reproducible RGB pixels in passes that all draw from one seeded random stream. First
 * comes a ground blended bilinearly from per-cell corner colours; stripes from one of eight sine
 * gratings, scaled per cell, and per-pixel noise are added to it. Then randomly placed discs and
 * boxes are blended three quarters of the way towards their own colour. Because the output depends
 * on the order of the random draws, reordering any draw changes every picture made from a given
 * seed.
 */
#include "testgen/textured_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "testgen/seeded_random.h"

namespace bw::testgen {

namespace {

constexpr int kCell = 48;          // pixels between the ground's colour samples
constexpr int kGratings = 8;       // stripe patterns to pick from
constexpr int kPhaseSteps = 1024;  // entries of the sine table, one period

struct TGrating {
  // Fixed point: phase = (x·stepX + y·stepY) >> 8, masked to the table size. A period of 4 pixels
  // at angle 0 gives stepX = 256·1024/4 = 65,536, so each pixel advances 256 table entries, a
  // quarter turn.
  int stepX = 0, stepY = 0;  // phase steps per pixel, in 1/256 of a table entry
};

struct TPatch {
  std::array<int, 3> colour{};
  int grating = 0;
  int amplitude = 0;
};

int Clamp(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

}  // namespace

std::vector<uint8_t> MakeTexturedPixels(int width, int height, uint64_t seed) {
  TSeededRandom random(seed);
  std::array<int, kPhaseSteps> sine{};
  // The sine is scaled to ±256, so multiplying by an amplitude and dividing by 256 gives a stripe
  // of ±amplitude.
  for (int i = 0; i < kPhaseSteps; ++i)
    sine[static_cast<size_t>(i)] =
        static_cast<int>(std::lround(256.0 * std::sin(6.283185307 * i / kPhaseSteps)));

  // Stripes 2.5 to 9 pixels apart, in any direction.
  std::array<TGrating, kGratings> gratings{};
  for (TGrating& g : gratings) {
    const double angle = static_cast<double>(random.Below(3600)) / 3600.0 * 6.283185307;
    // Below(650) gives 0 to 649 hundredths, so the period runs from 2.5 to 8.99 pixels.
    const double period = 2.5 + static_cast<double>(random.Below(650)) / 100.0;
    const double steps = 256.0 * kPhaseSteps / period;
    g.stepX = static_cast<int>(steps * std::cos(angle));
    g.stepY = static_cast<int>(steps * std::sin(angle));
  }

  // The ground: a colour per cell corner, blended in between; each cell also
  // picks its stripes and how strong they are.
  const int cellsX = width / kCell + 2, cellsY = height / kCell + 2;
  // Two extra cells per axis make sure the right and lower corners cx+1 and cy+1 exist for the
  // last pixels. For example, width 100 gives 100/48 + 2 = 4 columns, and x = 99 uses columns 2
  // and 3.
  std::vector<TPatch> patches(static_cast<size_t>(cellsX) * cellsY);
  std::array<int, 3> drift{};
  for (int c = 0; c < 3; ++c)
    drift[static_cast<size_t>(c)] = static_cast<int>(random.Below(160)) + 40;
  // Colours walk randomly through the patches in row order, moving by up to ±30 per channel and
  // held within 20 to 235. Neighbours along a row differ gently, and each new row continues from
  // where the previous row ended.
  for (TPatch& p : patches) {
    for (int c = 0; c < 3; ++c) {
      int& d = drift[static_cast<size_t>(c)];
      d = std::clamp(d + static_cast<int>(random.Between(-30, 30)), 20, 235);
      p.colour[static_cast<size_t>(c)] = d;
    }
    p.grating = static_cast<int>(random.Below(kGratings));
    // The amplitude is 8, 20, 32, 44 or 56.
    p.amplitude = 8 + static_cast<int>(random.Below(5)) * 12;  // faint to strong
  }

  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const int cy = y / kCell, fy = y % kCell;
    for (int x = 0; x < width; ++x) {
      const int cx = x / kCell, fx = x % kCell;
      const TPatch& a = patches[static_cast<size_t>(cy) * cellsX + cx];
      const TPatch& b = patches[static_cast<size_t>(cy) * cellsX + cx + 1];
      const TPatch& c = patches[static_cast<size_t>(cy + 1) * cellsX + cx];
      const TPatch& d = patches[static_cast<size_t>(cy + 1) * cellsX + cx + 1];
      // The stripes use only the top-left cell's grating and amplitude, so they change abruptly at
      // cell borders while the ground blends smoothly.
      const TGrating& g = gratings[static_cast<size_t>(a.grating)];
      const int phase = ((x * g.stepX + y * g.stepY) >> 8) & (kPhaseSteps - 1);
      const int stripe = sine[static_cast<size_t>(phase)] * a.amplitude / 256;
      // One draw per pixel: the low four bits of bytes 0, 1 and 2 give each channel a noise value
      // from −8 to 7.
      const uint64_t bits = random.Next();
      uint8_t* out = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      for (size_t k = 0; k < 3; ++k) {
        const int top = a.colour[k] * (kCell - fx) + b.colour[k] * fx;
        const int bottom = c.colour[k] * (kCell - fx) + d.colour[k] * fx;
        // The weights sum to kCell² = 2,304, so fx = fy = 0 gives exactly corner a's colour.
        const int ground = (top * (kCell - fy) + bottom * fy) / (kCell * kCell);
        const int noise = static_cast<int>((bits >> (k * 8)) & 15) - 8;
        out[k] = static_cast<uint8_t>(Clamp(ground + stripe + noise));
      }
    }
  }

  // Hard-edged shapes on top: discs and boxes with their own stripes.
  const int shapes = 12 + static_cast<int>(static_cast<int64_t>(width) * height / 150'000);
  // Twelve shapes plus one per 150,000 pixels; for example, a 1600×1200 picture gets 12 + 12 = 24.
  for (int s = 0; s < shapes; ++s) {
    // The radius runs from 8 up to 7 + max(8, shorter side / 6). The loops clip each shape to the
    // picture; a box covers centre ± radius, with its upper edges exclusive.
    const int radius = 8 + static_cast<int>(random.Below(
                               static_cast<uint64_t>(std::max(8, std::min(width, height) / 6))));
    const int centreX = static_cast<int>(random.Below(static_cast<uint64_t>(width)));
    const int centreY = static_cast<int>(random.Below(static_cast<uint64_t>(height)));
    const bool disc = random.Below(2) == 0;
    std::array<int, 3> colour{};
    for (int& v : colour) v = static_cast<int>(random.Below(256));
    const TGrating& g = gratings[random.Below(kGratings)];
    const int amplitude = static_cast<int>(random.Below(4)) * 15;
    for (int y = std::max(0, centreY - radius); y < std::min(height, centreY + radius); ++y) {
      for (int x = std::max(0, centreX - radius); x < std::min(width, centreX + radius); ++x) {
        const int dx = x - centreX, dy = y - centreY;
        if (disc && dx * dx + dy * dy > radius * radius) continue;
        const int phase = ((x * g.stepX + y * g.stepY) >> 8) & (kPhaseSteps - 1);
        const int stripe = sine[static_cast<size_t>(phase)] * amplitude / 256;
        uint8_t* out = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        for (size_t k = 0; k < 3; ++k)
          out[k] = static_cast<uint8_t>(Clamp((colour[k] * 3 + out[k]) / 4 + stripe));
      }
    }
  }
  return pixels;
}

}  // namespace bw::testgen
