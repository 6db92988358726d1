// The two layers of the core: the reference scalers give the bytes pinned
// here (hashes of whole frames), and the engine's rows of every level that
// runs give the reference's frame byte for byte, for every scaler the
// engine serves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/fast/resample_tables.h"
#include "core/fast/scale_tables.h"
#include "core/resize_plan.h"
#include "core/scale_bilinear.h"
#include "core/scale_method.h"
#include "core/scale_nearest.h"
#include "same_frame.h"

namespace corvantis {
namespace {

using testing::SameFrame;

// One frame to scale. The same case drives both tests, and its geometry, method and flip must
// change together with referenceHash, since all of them shape the hashed bytes.
struct LayerCase {
  const char* name;
  ScaleMethod method;  // nearest, bilinear or a resampling filter
  int32_t bytesPerPixel;
  int32_t inWidth, inHeight, outWidth, outHeight, flag;
  bool flip;
  uint64_t referenceHash;  // FNV-1a of the reference's output frame, filled with 0x5A
};

// Shrinking at odd ratios, exactly 2:1 (the special rows), enlarging, and a
// letterboxed frame, in both pixel sizes.
static const LayerCase kCases[] = {
    {"Nearest24Shrink", kMethodNearest, 3, 37, 23, 16, 11, kResizeStretch,
     false, 0x6c92a5898784bb4d},
    {"Nearest32Half", kMethodNearest, 4, 64, 48, 32, 24, kResizeStretch, true, 0x89bc3a198d18fc7d},
    {"Nearest24Half", kMethodNearest, 3, 64, 48, 32, 24, kResizeStretch, false, 0x2694ecf3f7962f47},
    {"Nearest24Grow", kMethodNearest, 3, 19, 13, 41, 29, kResizeStretch, false, 0x61ce6ccdf04cf0b9},
    {"Bilinear24Shrink", kMethodBilinear, 3, 37, 23, 16, 11, kResizeStretch,
     false, 0x3660df5841738e7c},
    {"Bilinear32Shrink", kMethodBilinear, 4, 37, 23, 16, 11, kResizeStretch,
     true, 0x05117fa31b42f19a},
    {"Bilinear24Half", kMethodBilinear, 3, 64, 48, 32, 24, kResizeStretch,
     false, 0xd92a04b32ec6d162},
    {"Bilinear32Half", kMethodBilinear, 4, 64, 48, 32, 24, kResizeStretch,
     false, 0x608009e4522d861f},
    {"Bilinear32Letterbox", kMethodBilinear, 4, 50, 20, 33, 27, kResizePreserveAspectRatio,
     false, 0x338215c5165542ed},
    {"Linear24Shrink", kMethodLinear, 3, 37, 23, 16, 11, kResizeStretch, false, 0xdc75daa87417769f},
    {"Linear32Grow", kMethodLinear, 4, 19, 13, 41, 29, kResizeStretch, true, 0x509c214759d7d644},
    {"Area24Half", kMethodArea, 3, 64, 48, 32, 24, kResizeStretch, false, 0xebb62f45d8dadf09},
    {"Area32Half", kMethodArea, 4, 64, 48, 32, 24, kResizeStretch, false, 0xb7f0b091fe0c1f4e},
    {"Area32Shrink", kMethodArea, 4, 37, 23, 16, 11, kResizeStretch, false, 0x99dd579ff3788f59},
    {"Lanczos24Grow", kMethodLanczos3, 3, 19, 13, 41, 29, kResizeStretch,
     false, 0x5e390b9cb95f0b8c},
    {"Lanczos32Letterbox", kMethodLanczos3, 4, 50, 20, 33, 27, kResizePreserveAspectRatio,
     true, 0x440a1e47ff5b3d78},
};

// XORs each byte in before multiplying, which makes this FNV-1a rather than FNV-1. The product
// wraps modulo 2^64 by unsigned arithmetic. Row padding and bytes the scaler left alone are hashed
// too.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Rounds a row up to a multiple of 4 bytes: 37 pixels of 3 bytes are 111, and (111 + 3) & ~3 gives
// 112; 16 pixels are 48 and stay 48.
int32_t PitchOf(int32_t width, int32_t bytesPerPixel) {
  return (width * bytesPerPixel + 3) & ~3;
}

// The output pitch is handed in and must match the one OutputOf allocates with. The input pitch is
// not handed in, so InputOf's rows have to be padded the way the plan lays them out.
ResizePlan PlanOf(const LayerCase& c) {
  return ComputeResizePlan(c.inWidth, c.inHeight, static_cast<uint16_t>(8 * c.bytesPerPixel),
                           c.inWidth, c.outWidth, c.outHeight,
                           PitchOf(c.outWidth, c.bytesPerPixel), c.flag);
}

std::vector<uint8_t> InputOf(const LayerCase& c) {
  std::vector<uint8_t> in(static_cast<size_t>(PitchOf(c.inWidth, c.bytesPerPixel)) * c.inHeight);
  // The seed depends on width and pixel size only, so Nearest24Shrink and Bilinear24Shrink scale
  // the same picture (seed 12345 + 37 * 31 + 3 = 13495). Changing the seed or the step below
  // invalidates the pinned hashes.
  uint32_t s = 12345u + static_cast<uint32_t>(c.inWidth * 31 + c.bytesPerPixel);
  for (uint8_t& b : in) {
    s = s * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    // Padding bytes get noise as well, so blending them in by mistake would alter the picture.
    b = static_cast<uint8_t>(s >> 24);
  }
  return in;
}

// Bytes that a scaler does not write keep the fill, which makes them part of the comparison.
std::vector<uint8_t> OutputOf(const LayerCase& c, uint8_t fill) {
  return std::vector<uint8_t>(static_cast<size_t>(PitchOf(c.outWidth, c.bytesPerPixel)) *
                                  c.outHeight,
                              fill);
}

// The reference's frame: the reference scaler, or for the resampling filters
// (which run only through tables) the rows of the C level.
std::vector<uint8_t> Reference(const LayerCase& c, uint8_t fill) {
  const std::vector<uint8_t> in = InputOf(c);
  std::vector<uint8_t> out = OutputOf(c, fill);
  const ResizePlan plan = PlanOf(c);
  if (c.method == kMethodNearest) {
    ScaleNearest(c.bytesPerPixel, in.data(), out.data(), plan, c.flip);
  } else if (c.method == kMethodBilinear) {
    ScaleBilinear(c.bytesPerPixel, in.data(), out.data(), plan, c.flip);
  } else {
    // Here the C rows are their own reference: at kC the level test compares two runs of the same
    // code, and only the pinned hash holds these filters to fixed bytes.
    ResampleTables tables;
    EXPECT_TRUE(tables.Prepare(c.method, c.bytesPerPixel, plan, SimdLevel::kC));
    tables.Run(in.data(), out.data(), c.flip);
  }
  return out;
}

// The engine's frame at one level; false when it declined the plan.
bool Engine(const LayerCase& c, SimdLevel level, uint8_t fill, std::vector<uint8_t>& out) {
  // Rebuilt from the case alone, so it equals the input Reference scales without being shared.
  const std::vector<uint8_t> in = InputOf(c);
  out = OutputOf(c, fill);
  const ResizePlan plan = PlanOf(c);
  if (IsResampleMethod(c.method)) {
    ResampleTables tables;
    if (!tables.Prepare(c.method, c.bytesPerPixel, plan, level)) return false;
    tables.Run(in.data(), out.data(), c.flip);
    return true;
  }
  ScaleTables tables;
  // Resampling filters have returned above, and the table of cases holds no other methods, so
  // whatever is not nearest is bilinear.
  const TableScaler scaler =
      c.method == kMethodNearest ? TableScaler::kNearest : TableScaler::kBilinear;
  if (!tables.Prepare(scaler, c.bytesPerPixel, plan, level)) return false;
  tables.Run(in.data(), out.data(), c.flip);
  return true;
}

class EngineLayers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(EngineLayers, ReferenceKeepsItsBytes) {
  const LayerCase& c = GetParam();
  char hex[24];
  // Formatted in hex because a failed comparison prints decimal, while kCases spells its hashes in
  // hex. The fill must stay 0x5A, the one the hashes were taken with.
  std::snprintf(hex, sizeof hex, "0x%016llx",
                static_cast<unsigned long long>(Fnv1a(Reference(c, 0x5A))));
  EXPECT_EQ(Fnv1a(Reference(c, 0x5A)), c.referenceHash) << "reference frame hashes to " << hex;
}

TEST_P(EngineLayers, EveryLevelGivesTheReferenceFrame) {
  const LayerCase& c = GetParam();
  for (SimdLevel level : kSimdLevels) {
    if (!SimdLevelRuns(level)) continue;
    // With one fill, writing 0x5A over a byte the reference leaves alone would go unnoticed; under
    // 0xC3 the same write differs.
    for (uint8_t fill : {uint8_t{0x5A}, uint8_t{0xC3}}) {
      std::vector<uint8_t> out;
      // A declined plan ends the test here, as out would hold nothing but fill.
      ASSERT_TRUE(Engine(c, level, fill, out)) << SimdLevelName(level) << " declined";
      EXPECT_TRUE(SameFrame(Reference(c, fill), out, PitchOf(c.outWidth, c.bytesPerPixel),
                            c.bytesPerPixel))
          << SimdLevelName(level) << ", fill " << int{fill};
    }
  }
}

// GoogleTest needs these names unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Frames, EngineLayers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayerCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace corvantis
