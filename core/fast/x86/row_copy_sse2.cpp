// The row copy in 16-byte registers.
#include "core/fast/row_copy.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_SSE2

#include <emmintrin.h>

#include <cstring>

namespace corvantis {
namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

// From 16 bytes on, the last register ends with the run (it may write again
// what the one before wrote, with the same bytes); shorter runs in pieces
// of fixed size, which the compiler turns into plain moves.
void RowCopy_SSE2(uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes >= 16) {
    size_t x = 0;
    for (; x + 64 <= bytes; x += 64) {
      const __m128i a = Load16(src + x), b = Load16(src + x + 16);
      const __m128i c = Load16(src + x + 32), d = Load16(src + x + 48);
      Store16(dst + x, a);
      Store16(dst + x + 16, b);
      Store16(dst + x + 32, c);
      Store16(dst + x + 48, d);
    }
    for (; x + 16 <= bytes; x += 16) Store16(dst + x, Load16(src + x));
    if (x < bytes) Store16(dst + bytes - 16, Load16(src + bytes - 16));
    return;
  }
  if (bytes >= 8) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + bytes - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + bytes - 8, &b, 8);
  } else if (bytes >= 4) {
    uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + bytes - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + bytes - 4, &b, 4);
  } else {
    for (size_t k = 0; k < bytes; ++k) dst[k] = src[k];
  }
}

namespace {

constexpr RowCopyKernels BuildRowCopySSE2() {
  RowCopyKernels k;
  k.copy = &RowCopy_SSE2;
  return k;
}

constexpr RowCopyKernels kRowCopySSE2 = BuildRowCopySSE2();

}  // namespace

const RowCopyKernels* RowCopyKernelsSSE2() { return &kRowCopySSE2; }

}  // namespace corvantis

#else

namespace corvantis {
const RowCopyKernels* RowCopyKernelsSSE2() { return nullptr; }
}  // namespace corvantis

#endif
