// The first bytes of a register stored in stores of fixed size: the C
// runtime's copy would cost a call per row, and a block on the stack would
// make the 32-bit build realign its stack in every row.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace corvantis {

// The first n bytes of v (0 <= n < 16) at dst. Static: the files including
// this are compiled for different instruction sets, and each must keep its
// own copy rather than share one the linker picks.
static inline void StoreFirst16(uint8_t* dst, __m128i v, int32_t n) {
  if (n >= 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
    v = _mm_srli_si128(v, 8);
    dst += 8;
    n -= 8;
  }
  if (n >= 4) {
    const int32_t word = _mm_cvtsi128_si32(v);
    std::memcpy(dst, &word, 4);
    v = _mm_srli_si128(v, 4);
    dst += 4;
    n -= 4;
  }
  uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
  for (; n > 0; --n, ++dst, last >>= 8) *dst = static_cast<uint8_t>(last);
}

}  // namespace corvantis
