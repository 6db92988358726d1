// Frame bytes of the fuzz checks: input pixels from the fuzz input, the
// fill patterns of output buffers, comparisons that name the first
// differing byte, and which output bytes a plan's destination covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/resize_plan.h"
#include "fuzz_case.h"

namespace corvantis::testing {

// A heap block of exactly `size` bytes, so AddressSanitizer sees a byte
// past it; a size of 0 is a block of no bytes, never a null pointer.
class ExactBytes {
 public:
  explicit ExactBytes(int64_t size) : size_(static_cast<size_t>(size)), bytes_(new uint8_t[size_]) {}
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// The input frame of frame `frame` (0, 1, ...): the fuzz input's pixel
// bytes cycled over the buffer, changed from frame to frame.
void FillInput(const FuzzCase& c, int frame, uint8_t* bytes, size_t size);

// Two fills for output buffers, never 0 and never equal to each other at
// the same offset, so an unwritten or a cleared byte shows.
void FillFirst(uint8_t* bytes, size_t size);
void FillSecond(uint8_t* bytes, size_t size);
uint8_t FirstFill(size_t offset);
uint8_t SecondFill(size_t offset);

// "" when equal, else where and how they first differ.
std::string FirstDifference(const uint8_t* expected, const uint8_t* actual, size_t size,
                            int32_t stride);

// True when running the pixel passes of the plan costs no more than a fuzz
// input may take (the preparation is linear in the destination size, a
// pass in its area).
bool SmallEnough(const ResizePlan& p);

// True when every position of the nearest-neighbour scaler (its running
// sums, as it computes them) lies inside the input frame: its contract.
bool NearestInsideFrame(const ResizePlan& p);

// True when the destination rows of the plan do not overlap and lie in the
// output frame, so each output byte is either in the destination or not.
bool DestinationRowsApart(const ResizePlan& p, int32_t bytesPerPixel);

// Per output byte (outStride * outHeight of them): 1 inside the destination
// rectangle, mirrored when flipped. Needs DestinationRowsApart.
std::vector<uint8_t> DestinationMask(const ResizePlan& p, int32_t bytesPerPixel, bool flip,
                                     size_t outBytes);

}  // namespace corvantis::testing
