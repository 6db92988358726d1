// Builds the window program of a three-byte nearest row (see WindowProgram
// in scale_kernels.h): for every 16-byte chunk, the one 32-byte source
// window that holds all its bytes and the shuffles of the window's halves.
// Built at preparation, read by the AVX2 window row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fast/scale_kernels.h"

namespace corvantis {

class WindowStorage {
 public:
  // Destination pixel j takes its bytesPerPixel bytes from source byte
  // first[j] on. A program needs a source row of at least 32 bytes and
  // chunks whose source bytes all lie within 32 bytes; false (and nothing
  // kept) otherwise.
  bool Build(int32_t count, int32_t bytesPerPixel, const int32_t* first, int32_t sourceBytes);
  void Release();
  bool built() const { return chunks_ > 0; }
  WindowProgram View() const;
  size_t Bytes() const;

 private:
  int32_t chunks_ = 0;
  std::vector<int32_t> records_;
};

}  // namespace corvantis
