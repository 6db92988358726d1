// Row functions of the bilinear scalers and the geometry they share. Private
// to scale_bilinear*.cpp, the tables that reuse the reference rows, and tests.
#pragma once

#include <cstdint>

#include "core/scale_bilinear.h"

namespace corvantis {

// The two neighbours of one sample position along one axis and the distance
// of the position from the centre of the first of them.
struct BilinearTap {
  int32_t first;    // index r - 1, wrapped into the frame
  int32_t second;   // index r, wrapped into the frame
  double fraction;  // 0 <= fraction < 1 for positions >= 0
};

// v mod n for any v, with n > 0: neighbours past an edge of the input frame
// come from the opposite edge.
inline int32_t WrapIndex(int64_t v, int32_t n) {
  if (v >= 0 && v < n) return static_cast<int32_t>(v);
  int64_t m = v % n;
  if (m < 0) m += n;
  return static_cast<int32_t>(m);
}

// Sample position index * step + origin (a product, not a running sum, so no
// error accumulates along a row). The entry guarantees that every position
// lies strictly inside the int32 range, so the conversions are defined.
inline BilinearTap TapAt(int32_t index, double step, double origin, int32_t extent) {
  const double position = static_cast<double>(index) * step + origin;
  const int32_t r = static_cast<int32_t>(position + 0.5);
  BilinearTap tap;
  tap.first = WrapIndex(int64_t{r} - 1, extent);
  tap.second = WrapIndex(r, extent);
  tap.fraction = position - (static_cast<double>(int64_t{r} - 1) + 0.5);
  return tap;
}

// Weight of the four-byte path: 8-bit fixed point scaled by 255, while the
// products are divided by 256.
inline int32_t Weight255(double fraction) {
  return static_cast<int32_t>(fraction * 255.0);
}

// Horizontal geometry of a destination row; the same for every row.
struct BilinearColumns {
  double origin;    // srcX
  double step;      // xStep
  int32_t inWidth;  // wrap extent
  int32_t count;    // dstW, > 0
};

// One destination row of the four-byte path: its two source rows (k0, k1),
// its vertical weight and where its first pixel goes.
struct Bilinear32Row {
  const uint8_t* row0;
  const uint8_t* row1;
  uint8_t* dst;  // pixel dstX of the destination row
  int32_t wy;
};

// One destination row of the three-byte path.
struct Bilinear24Row {
  const uint8_t* row0;
  const uint8_t* row1;
  uint8_t* dst;
  double fy;
};

using Bilinear32RowFunction = void (*)(const Bilinear32Row& row,
                                       const BilinearColumns& columns);

// Reference rows (scale_bilinear_row_c.cpp).
void ScaleBilinear32Row_C(const Bilinear32Row& row, const BilinearColumns& columns);
void ScaleBilinear24Row_C(const Bilinear24Row& row, const BilinearColumns& columns);

// Destination columns [first, last) of a four-byte row by the reference
// arithmetic: the body of ScaleBilinear32Row_C and the tail of the fast rows.
void ScaleBilinear32Pixels_C(const Bilinear32Row& row, const BilinearColumns& columns,
                             int32_t first, int32_t last);

// True when the bilinear scalers run over the plan at all: a destination,
// an input frame, destination rows inside the output frame and sample
// positions that fit 32-bit indices. On any other plan they write nothing.
bool BilinearPlanRuns(const ResizePlan& plan);

// ScaleBilinear32 with another row function over the same rows (tests run
// a second implementation of the row through it).
void ScaleBilinear32Rows(Bilinear32RowFunction rowFunction, const uint8_t* in, uint8_t* out,
                         const ResizePlan& plan, bool flip);

}  // namespace corvantis
