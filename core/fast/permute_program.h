// Builds the permute program of a four-byte destination row (see
// scale_kernels.h): for every block of 8 pixels, the base of its source
// windows and the lane of each pixel. Built at preparation, read by the
// AVX2 four-byte rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fast/scale_kernels.h"

namespace corvantis {

class PermuteStorage {
 public:
  // Destination pixel j takes source pixel first[j] / 4 (and, for the
  // bilinear rows, second[j] / 4): byte offsets as in the column tables.
  // Pixels marked in `skip` (when given) are left out. A program needs a
  // source row of at least 16 pixels and blocks that span at most 16 of
  // them; false (and nothing kept) otherwise.
  bool Build(int32_t count, const int32_t* first, const int32_t* second, const uint8_t* skip,
             int32_t sourcePixels);
  void Release();
  bool built() const { return windows_ > 0; }
  PermuteProgram View() const;
  size_t Bytes() const;

 private:
  int32_t windows_ = 0;
  int32_t blocks_ = 0;
  std::vector<int32_t> bases_;
  std::vector<int32_t> first_;
  std::vector<int32_t> second_;
};

}  // namespace corvantis
