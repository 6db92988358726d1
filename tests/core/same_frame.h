// Whole-frame comparison that names the first differing byte by row, pixel
// and byte.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvantis::testing {

// Sizes are compared first, so the loop can index both frames by one length. Once a byte differs,
// stride and bytesPerPixel act as divisors and must be positive.
inline ::testing::AssertionResult SameFrame(const std::vector<uint8_t>& expected,
                                            const std::vector<uint8_t>& actual,
                                            int32_t stride, int32_t bytesPerPixel) {
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure()
           << "frame sizes " << expected.size() << " and " << actual.size();
  }
  size_t differing = 0, first = 0;
  for (size_t k = 0; k < expected.size(); ++k) {
    // The count rises only on a mismatch, and its old value is 0 just once, so first keeps the
    // earliest position.
    if (expected[k] != actual[k] && differing++ == 0) first = k;
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  // With stride 12 and 3 bytes per pixel, offset 43 is row 3, column 7, hence pixel 2, byte 1.
  const size_t row = first / static_cast<size_t>(stride);
  const size_t column = first % static_cast<size_t>(stride);
  return ::testing::AssertionFailure()
         << differing << " byte(s) differ; first at row " << row << ", pixel "
         << column / static_cast<size_t>(bytesPerPixel) << ", byte "
         << column % static_cast<size_t>(bytesPerPixel) << ": expected "
         << int{expected[first]} << ", got " << int{actual[first]};
}

}  // namespace corvantis::testing
