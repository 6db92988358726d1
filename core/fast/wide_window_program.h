// Builds the wide window program of a three-byte nearest row (see
// WideWindowProgram in scale_kernels.h): for every 64-byte chunk, the one
// source window of 64 or 128 bytes that holds all its bytes and the permute
// that takes them out. Built at preparation, read by the AVX-512 row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fast/scale_kernels.h"

namespace corvantis {

class WideWindowStorage {
 public:
  // Destination pixel j takes its bytesPerPixel bytes from source byte
  // first[j] on. One window size serves the whole row: 64 bytes when every
  // chunk's source bytes lie within 64, else 128 when they lie within 128;
  // the source row must hold a window. False (and nothing kept) otherwise.
  bool Build(int32_t count, int32_t bytesPerPixel, const int32_t* first, int32_t sourceBytes);
  void Release();
  bool built() const { return chunks_ > 0; }
  WideWindowProgram View() const;
  size_t Bytes() const;

 private:
  int32_t windows_ = 0;
  int32_t chunks_ = 0;
  std::vector<int32_t> offsets_;
  std::vector<uint8_t> indexes_;  // with room for a 64-byte aligned start
};

}  // namespace corvantis
