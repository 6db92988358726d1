// Builds the gather program of a destination row (see scale_kernels.h): for
// every 16-byte chunk, the source windows that hold its bytes and the byte
// shuffles that take them out. Built at preparation, read by the SSSE3 and
// AVX2 rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fast/scale_kernels.h"

namespace corvantis {

class GatherStorage {
 public:
  // Destination pixel j takes its bytes from source byte first[j] on (and,
  // for the bilinear rows, from second[j] on). Pixels marked in `skip`
  // (when given) are left out: their bytes come out zero and the caller
  // writes them otherwise. A program needs a source row of at least 16
  // bytes and at most maxWindows windows per chunk; false (and nothing
  // kept) otherwise.
  bool Build(int32_t count, int32_t bytesPerPixel, const int32_t* first, const int32_t* second,
             const uint8_t* skip, int32_t sourceBytes, int32_t maxWindows);
  void Release();
  bool built() const { return windows_ > 0; }
  GatherProgram View() const;
  size_t Bytes() const;

 private:
  int32_t windows_ = 0;
  int32_t chunks_ = 0;
  int32_t recordInts_ = 0;
  std::vector<int32_t> records_;
};

}  // namespace corvantis
