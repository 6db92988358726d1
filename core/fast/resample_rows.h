// Row kernels of the resampling filters and the views of the tables they
// read (resample_tables_build.cpp builds them once per plan). Plain structs and
// declarations only, so that the SIMD files can include it. Private to the
// core and its tests.
#pragma once

#include <cstdint>

#include "core/fast/level_table.h"

namespace corvantis {

// The vertical pass of one destination row (resample_filter.h, pass 1):
// `taps` source rows, each read in its first `bytes` bytes, into `bytes`
// int16 values of mid. A kernel may write mid up to `bytes` rounded up to a
// multiple of 32 values (the row is padded so) and never reads a source row
// past `bytes`.
struct DownPass {
  const uint8_t* const* rows;  // the source rows, at the first byte the pass reads
  const int16_t* weights;      // `taps` weights
  int32_t taps;                // 1 or more
  int32_t bytes;               // 1 or more
  int16_t* mid;
};

using ResampleDownFunction = void (*)(const DownPass& pass);

// A row whose weights are all multiples of 2^7 (NarrowDownRow): with
// v = q / 2^7, t = 2^7 * S where S = sum v[k] * src[row k][byte], and
// m = (t + 2^7) >> 8 = (S + 1) >> 1. When every v fits a signed byte and
// sum |v| * 255 <= kNarrowSumBound, S and every partial sum of it fit int16,
// so a row may sum bytes times byte weights in 16-bit lanes and give the
// reference's m. Dyadic ratios of the triangle (2:1, 1:2, 4:1, ...) have
// such rows.
constexpr int32_t kNarrowWeightShift = 7;
constexpr int32_t kNarrowSumBound = 32766;
bool NarrowDownRow(const int16_t* weights, int32_t taps);

// The horizontal pass of one destination row (pass 2): count destination
// pixels of bytesPerPixel bytes from the intermediate row. Reads mid up to
// (first + stride) pixels past each pixel's first, plus 8 values (the row
// is padded so); writes dst only in its count * bytesPerPixel bytes.
struct AcrossPass {
  int32_t count;          // destination pixels, 1 or more
  int32_t stride;         // weights per pixel, even
  const int32_t* first;   // per pixel: first tap, in pixels of mid
  const int16_t* weights;  // count * stride
  // Rows that take pairedWeights (ResampleKernels): per pair of pixels
  // (2p, 2p + 1), for each pair of taps k, the weight pair of pixel 2p then
  // that of 2p + 1, as int32 (low half tap 2k); padded by 32 bytes.
  const int32_t* pairs;
};

using ResampleAcrossFunction = void (*)(const int16_t* mid, uint8_t* dst, const AcrossPass& t);

// Area at exactly 2:1 on both axes (every destination pixel the 2x2 block
// of source pixels 2j, 2j + 1 of two rows, all four weights 2^13): then the
// two passes come to out = (a + b + c + d + 2) >> 2 per byte, which these
// rows compute straight from the source rows.
struct BoxPass {
  const uint8_t* row0;  // the block's upper source row, at its first pixel
  const uint8_t* row1;
  uint8_t* dst;
  int32_t count;        // destination pixels, 1 or more
  int32_t sourceBytes;  // bytes that may be read from row0 and row1 (at least 2 * count pixels)
};

using ResampleBoxFunction = void (*)(const BoxPass& pass);

// The rows of one instruction set, filled member by member in its file; a
// null member is one the set does not improve on (the level below serves
// it). The box rows are special rows: null below the level that has them.
struct ResampleKernels {
  ResampleDownFunction down = nullptr;
  ResampleDownFunction downNarrow = nullptr;  // rows for which NarrowDownRow holds; null: `down` serves them
  ResampleAcrossFunction across24 = nullptr;
  ResampleAcrossFunction across32 = nullptr;
  bool pairedWeights = false;  // the across rows read AcrossPass::pairs
  ResampleBoxFunction box24 = nullptr;  // null: the two passes serve the exact 2:1 area plan
  ResampleBoxFunction box32 = nullptr;
};

// Reference rows (resample_rows_c.cpp): every member set but downNarrow and
// the box rows.
const ResampleKernels* ResampleKernelsC();
// Null when this build has no rows for the set.
const ResampleKernels* ResampleKernelsSSE2();
const ResampleKernels* ResampleKernelsSSSE3();
const ResampleKernels* ResampleKernelsAVX2();
const ResampleKernels* ResampleKernelsAVX512();
template <>
const ResampleKernels* LevelTable<ResampleKernels>(SimdLevel level);

// The reference rows themselves, also the tails of the fast ones.
void ResampleDownColumns_C(const DownPass& pass, int32_t firstByte);
void ResampleAcrossPixels_C(const int16_t* mid, uint8_t* dst, const AcrossPass& t,
                            int32_t bytesPerPixel, int32_t firstPixel);

}  // namespace corvantis
