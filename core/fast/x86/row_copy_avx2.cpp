// The row copy in 32-byte registers. The build compiles this file for AVX2;
// it runs only where the processor has it.
#include "core/fast/row_copy.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_AVX2_HERE

#include <immintrin.h>

namespace corvantis {
namespace {

inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

}  // namespace

// As the SSE2 copy, in registers of 32 bytes; runs shorter than one go to
// the SSE2 copy.
void RowCopy_AVX2(uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes < 32) {
    RowCopy_SSE2(dst, src, bytes);
    return;
  }
  size_t x = 0;
  for (; x + 128 <= bytes; x += 128) {
    const __m256i a = Load32(src + x), b = Load32(src + x + 32);
    const __m256i c = Load32(src + x + 64), d = Load32(src + x + 96);
    Store32(dst + x, a);
    Store32(dst + x + 32, b);
    Store32(dst + x + 64, c);
    Store32(dst + x + 96, d);
  }
  for (; x + 32 <= bytes; x += 32) Store32(dst + x, Load32(src + x));
  if (x < bytes) Store32(dst + bytes - 32, Load32(src + bytes - 32));
}

namespace {

constexpr RowCopyKernels BuildRowCopyAVX2() {
  RowCopyKernels k;
  k.copy = &RowCopy_AVX2;
  return k;
}

constexpr RowCopyKernels kRowCopyAVX2 = BuildRowCopyAVX2();

}  // namespace

const RowCopyKernels* RowCopyKernelsAVX2() { return &kRowCopyAVX2; }

}  // namespace corvantis

#else

namespace corvantis {
const RowCopyKernels* RowCopyKernelsAVX2() { return nullptr; }
}  // namespace corvantis

#endif
