// A second implementation of the four-byte bilinear row, in SSE2, kept by the
// tests to cross-check the reference row (the product runs the table rows).
#pragma once

#include <cstdint>

#include "core/resize_plan.h"
#include "core/scale_bilinear_rows.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define CORVANTIS_TEST_BILINEAR_SSE2 1
#else
#define CORVANTIS_TEST_BILINEAR_SSE2 0
#endif

namespace corvantis::testing {

// Which row ScaleBilinear32With runs: the reference or the SSE2 copy.
enum class BilinearSimd { kC, kSSE2 };

#if CORVANTIS_TEST_BILINEAR_SSE2
// Byte for byte the same as ScaleBilinear32Row_C.
void ScaleBilinear32Row_SSE2(const Bilinear32Row& row, const BilinearColumns& columns);
#endif

// The row of a level, or null when this build has no such row.
Bilinear32RowFunction Bilinear32RowFor(BilinearSimd simd);

// ScaleBilinear32 over the row of simd (a level not built writes nothing).
void ScaleBilinear32With(BilinearSimd simd, const uint8_t* in, uint8_t* out,
                         const ResizePlan& plan, bool flip);

}  // namespace corvantis::testing
