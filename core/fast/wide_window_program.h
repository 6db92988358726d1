// Builds the wide window program of a three-byte row (see WideWindowProgram
// in scale_kernels.h): for every 64-byte chunk, the one source window of 64
// or 128 bytes that holds all its bytes and the permutes that take them out.
// Built at preparation, read by the AVX-512 rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fast/scale_kernels.h"

namespace corvantis {

class WideWindowStorage {
 public:
  // Destination pixel j takes its bytesPerPixel bytes from source byte
  // first[j] on (and, for the bilinear rows, from second[j] on). Pixels
  // marked in `skip` (when given) are left out: the caller writes them
  // otherwise. One window size serves the whole row: 64 bytes when every
  // chunk's source bytes lie within 64, else 128 when they lie within 128;
  // the source row must hold a window. False (and nothing kept) otherwise.
  bool Build(int32_t count, int32_t bytesPerPixel, const int32_t* first, const int32_t* second,
             const uint8_t* skip, int32_t sourceBytes);
  void Release();
  bool built() const { return chunks_ > 0; }
  WideWindowProgram View() const;
  size_t Bytes() const;

 private:
  int32_t windows_ = 0;
  int32_t chunks_ = 0;
  bool seconds_ = false;
  std::vector<int32_t> offsets_;
  // The permutes of the first columns, then (bilinear) of the second, each
  // part 64-byte aligned from the first 64-byte boundary of the vector on.
  std::vector<uint8_t> indexes_;
};

}  // namespace corvantis
