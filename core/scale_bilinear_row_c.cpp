// Reference rows of the bilinear scalers: plain C++, one byte at a time.
#include "core/scale_bilinear_rows.h"

#include <cstddef>

#include "core/bilinear_arithmetic.h"

namespace corvantis {

// Position and output address both come from j itself and nothing is carried from pixel to pixel.
// Splitting a row into several ranges therefore gives the same bytes as one call, which lets a
// fast row hand over its tail.
void ScaleBilinear32Pixels_C(const Bilinear32Row& row, const BilinearColumns& columns,
                             int32_t first, int32_t last) {
  for (int32_t j = first; j < last; ++j) {
    const BilinearTap tap = TapAt(j, columns.step, columns.origin, columns.inWidth);
    // The product is truncated, so a fraction of 0.25 gives 63.
    const int32_t wx = Weight255(tap.fraction);
    const uint8_t* p00 = row.row0 + 4 * static_cast<ptrdiff_t>(tap.first);
    const uint8_t* p01 = row.row0 + 4 * static_cast<ptrdiff_t>(tap.second);
    const uint8_t* p10 = row.row1 + 4 * static_cast<ptrdiff_t>(tap.first);
    const uint8_t* p11 = row.row1 + 4 * static_cast<ptrdiff_t>(tap.second);
    uint8_t* d = row.dst + 4 * static_cast<ptrdiff_t>(j);
    for (int c = 0; c < 4; ++c) {
      // Blends across in both source rows first, then down. The intermediate results stay int32_t
      // and become a byte only at the end; the fourth byte is treated like the others.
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
    // With step 0.5 and origin 0, column 3 has position 1.5, so its neighbours are 1 and 2 and the
    // fraction is 0: the sample lies on the centre of column 1.
    const BilinearTap tap = TapAt(j, columns.step, columns.origin, columns.inWidth);
    const uint8_t* p00 = row.row0 + 3 * static_cast<ptrdiff_t>(tap.first);
    const uint8_t* p01 = row.row0 + 3 * static_cast<ptrdiff_t>(tap.second);
    const uint8_t* p10 = row.row1 + 3 * static_cast<ptrdiff_t>(tap.first);
    const uint8_t* p11 = row.row1 + 3 * static_cast<ptrdiff_t>(tap.second);
    uint8_t* d = row.dst + 3 * static_cast<ptrdiff_t>(j);
    for (int c = 0; c < 3; ++c) {
      // h0 and h1 are integers, so no fractional part of the across blend reaches the down blend.
      // Keeping them as doubles could change the output bytes.
      const int32_t h0 = Blend24(p00[c], p01[c], tap.fraction);
      const int32_t h1 = Blend24(p10[c], p11[c], tap.fraction);
      d[c] = static_cast<uint8_t>(Blend24(h0, h1, row.fy));
    }
  }
}

}  // namespace corvantis
