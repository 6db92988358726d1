// Reference rows of the bilinear scalers: plain C++, one byte at a time.
#include "core/scale_bilinear_rows.h"

#include <cstddef>

namespace corvantis {
namespace {

// A byte difference taken modulo 256 and read as -128 .. 127.
inline int32_t SignedByteDifference(int32_t b, int32_t a) {
  return (((b - a) & 0xFF) ^ 0x80) - 0x80;
}

// floor(v / 256) for |v| <= 65536 (every product of a difference and a
// weight), by a division of a non-negative value: no branch on the sign and
// no shift of a negative value.
inline int32_t FloorDiv256(int32_t v) {
  return (v + 65536) / 256 - 256;
}

// Three-byte path: the wrapped difference scaled by a double fraction,
// truncated toward zero.
inline int32_t Blend24(int32_t a, int32_t b, double fraction) {
  return (a + static_cast<int32_t>(SignedByteDifference(b, a) * fraction)) & 0xFF;
}

// Four-byte path, across: the wrapped difference times an 8-bit weight,
// floored.
inline int32_t Blend32Across(int32_t a, int32_t b, int32_t weight) {
  return (a + FloorDiv256(SignedByteDifference(b, a) * weight)) & 0xFF;
}

// Four-byte path, down: the true difference, floored, so the result lies
// between the two.
inline int32_t Blend32Down(int32_t h0, int32_t h1, int32_t weight) {
  return (h0 + FloorDiv256((h1 - h0) * weight)) & 0xFF;
}

}  // namespace

void ScaleBilinear32Pixels_C(const Bilinear32Row& row, const BilinearColumns& columns,
                             int32_t first, int32_t last) {
  for (int32_t j = first; j < last; ++j) {
    const BilinearTap tap = TapAt(j, columns.step, columns.origin, columns.inWidth);
    const int32_t wx = Weight255(tap.fraction);
    const uint8_t* p00 = row.row0 + 4 * static_cast<ptrdiff_t>(tap.first);
    const uint8_t* p01 = row.row0 + 4 * static_cast<ptrdiff_t>(tap.second);
    const uint8_t* p10 = row.row1 + 4 * static_cast<ptrdiff_t>(tap.first);
    const uint8_t* p11 = row.row1 + 4 * static_cast<ptrdiff_t>(tap.second);
    uint8_t* d = row.dst + 4 * static_cast<ptrdiff_t>(j);
    for (int c = 0; c < 4; ++c) {
      const int32_t h0 = Blend32Across(p00[c], p01[c], wx);
      const int32_t h1 = Blend32Across(p10[c], p11[c], wx);
      d[c] = static_cast<uint8_t>(Blend32Down(h0, h1, row.wy));
    }
  }
}

void ScaleBilinear32Row_C(const Bilinear32Row& row, const BilinearColumns& columns) {
  ScaleBilinear32Pixels_C(row, columns, 0, columns.count);
}

void ScaleBilinear24Row_C(const Bilinear24Row& row, const BilinearColumns& columns) {
  for (int32_t j = 0; j < columns.count; ++j) {
    const BilinearTap tap = TapAt(j, columns.step, columns.origin, columns.inWidth);
    const uint8_t* p00 = row.row0 + 3 * static_cast<ptrdiff_t>(tap.first);
    const uint8_t* p01 = row.row0 + 3 * static_cast<ptrdiff_t>(tap.second);
    const uint8_t* p10 = row.row1 + 3 * static_cast<ptrdiff_t>(tap.first);
    const uint8_t* p11 = row.row1 + 3 * static_cast<ptrdiff_t>(tap.second);
    uint8_t* d = row.dst + 3 * static_cast<ptrdiff_t>(j);
    for (int c = 0; c < 3; ++c) {
      const int32_t h0 = Blend24(p00[c], p01[c], tap.fraction);
      const int32_t h1 = Blend24(p10[c], p11[c], tap.fraction);
      d[c] = static_cast<uint8_t>(Blend24(h0, h1, row.fy));
    }
  }
}

}  // namespace corvantis
