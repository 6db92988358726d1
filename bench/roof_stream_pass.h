// The roof's pass, written once over a register type: each instruction-set
// file instantiates it with its own loads and stores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bench/roof_stream.h"

namespace corvantis::bench {

// V: `Reg`, `kBytes`, and static `Zero`, `Load`, `Xor`, `Store`, `Stream`
// (an aligned store around the caches), `Fence` and `Prefetch`.
// Four chains of xor keep the loads from waiting on one another; the last
// register of a row overlaps the one before it, never past the row. Every
// line is prefetched a kilobyte ahead of the reads, into the next row read
// near a row's end, so the roof is not beaten by a hint it lacks (a
// prefetch past the frame does not fault). `kStreamed` writes the output
// around the caches, which saves reading its lines first on frames larger
// than the caches and costs on frames that fit: the bench times both and
// keeps the faster.
template <typename V, bool kStreamed>
void RoofPass(const RoofPlan& roof, const ResizePlan& plan, const uint8_t* in, uint8_t* out) {
  typename V::Reg a = V::Zero(), b = a, c = a, d = a;
  constexpr ptrdiff_t k = V::kBytes;
  constexpr ptrdiff_t kAhead = 1024;
  const ptrdiff_t n = roof.sourceBytes, m = roof.destinationBytes;
  if (n < k || m < k) return;
  const size_t rows = roof.sourceRows.size();
  auto rowAt = [&](size_t r) {
    return in + static_cast<ptrdiff_t>(roof.sourceRows[r]) * plan.inStride + roof.sourceOffset;
  };
  for (int32_t i = 0; i < plan.dstH; ++i) {
    const size_t end = static_cast<size_t>(roof.first[static_cast<size_t>(i) + 1]);
    for (size_t r = static_cast<size_t>(roof.first[static_cast<size_t>(i)]); r < end; ++r) {
      const uint8_t* row = rowAt(r);
      const uint8_t* next = r + 1 < rows ? rowAt(r + 1) : row;
      ptrdiff_t x = 0;
      for (; x + 4 * k <= n; x += 4 * k) {
        for (ptrdiff_t line = 0; line < 4 * k; line += 64) {
          const ptrdiff_t ahead = x + kAhead + line;
          V::Prefetch(ahead < n ? row + ahead : next + (ahead - n));
        }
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
    if (kStreamed) {
      // The row's first register as usual, then aligned registers around
      // the caches up to the last one, which overlaps them as usual.
      V::Store(dst, v);
      x = static_cast<ptrdiff_t>((k - reinterpret_cast<uintptr_t>(dst) % k) % k);
      if (x == 0) x = k;
      for (; x + k <= m; x += k) V::Stream(dst + x, v);
    } else {
      for (; x + k <= m; x += k) V::Store(dst + x, v);
    }
    if (x < m) V::Store(dst + m - k, v);
  }
  if (kStreamed) V::Fence();
}

}  // namespace corvantis::bench
