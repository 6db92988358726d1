// The roof's pass, written once over a register type: each instruction-set
// file instantiates it with its own loads and stores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bench/roof_stream.h"

namespace corvantis::bench {

// V: `Reg`, `kBytes`, and static `Zero`, `Load`, `Xor`, `Store`, `Prefetch`.
// Four chains of xor keep the loads from waiting on one another; the last
// register of a row overlaps the one before it, never past the row. Every
// line is prefetched a kilobyte ahead, as our rows do, so the roof is not
// beaten by a hint it lacks (a prefetch past the frame does not fault).
template <typename V>
void RoofPass(const RoofPlan& roof, const ResizePlan& plan, const uint8_t* in, uint8_t* out) {
  typename V::Reg a = V::Zero(), b = a, c = a, d = a;
  constexpr ptrdiff_t k = V::kBytes;
  const ptrdiff_t n = roof.sourceBytes, m = roof.destinationBytes;
  if (n < k || m < k) return;
  for (int32_t i = 0; i < plan.dstH; ++i) {
    const int32_t end = roof.first[static_cast<size_t>(i) + 1];
    for (int32_t r = roof.first[static_cast<size_t>(i)]; r < end; ++r) {
      const uint8_t* row =
          in + static_cast<ptrdiff_t>(roof.sourceRows[static_cast<size_t>(r)]) * plan.inStride +
          roof.sourceOffset;
      ptrdiff_t x = 0;
      for (; x + 4 * k <= n; x += 4 * k) {
        for (ptrdiff_t line = 0; line < 4 * k; line += 64) V::Prefetch(row + x + 1024 + line);
        a = V::Xor(a, V::Load(row + x));
        b = V::Xor(b, V::Load(row + x + k));
        c = V::Xor(c, V::Load(row + x + 2 * k));
        d = V::Xor(d, V::Load(row + x + 3 * k));
      }
      for (; x + k <= n; x += k) a = V::Xor(a, V::Load(row + x));
      if (x < n) b = V::Xor(b, V::Load(row + n - k));
    }
    const typename V::Reg v = V::Xor(V::Xor(a, b), V::Xor(c, d));
    uint8_t* dst =
        out + static_cast<ptrdiff_t>(plan.dstY + i) * plan.outStride + roof.destinationOffset;
    ptrdiff_t x = 0;
    for (; x + k <= m; x += k) V::Store(dst + x, v);
    if (x < m) V::Store(dst + m - k, v);
  }
}

}  // namespace corvantis::bench
