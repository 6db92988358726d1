// A frame over plain bytes as the core's Transform sees a sample, and a
// back-end with nothing to draw: for tests and benchmarks of the core's own
// scalers. Portable: no platform types.
#pragma once

#include <cstdint>

#include "core/frame_sample.h"
#include "core/imaging_backend.h"

namespace corvantis::testing {

// The core's view of a sample over plain bytes, with no times and no marks:
// the pointer and the size are reported as given, a null pointer or a size
// that is not the buffer's included.
class BufferFrame final : public FrameSample {
 public:
  BufferFrame(uint8_t* data, int32_t size) : data_(data), size_(size) {}
  uint8_t* GetPointer() override { return data_; }
  int32_t GetSize() override { return size_; }
  bool GetTime(int64_t*, int64_t*) override { return false; }
  bool GetMediaTime(int64_t*, int64_t*) override { return false; }
  void SetTime(int64_t, int64_t) override {}
  void SetMediaTime(int64_t, int64_t) override {}
  bool IsSyncPoint() override { return false; }
  void SetSyncPoint(bool) override {}
  bool IsPreroll() override { return false; }
  void SetPreroll(bool) override {}
  void SetDiscontinuity(bool) override {}

 private:
  uint8_t* const data_;
  const int32_t size_;
};

// A back-end that makes and draws nothing: the oracle covers the core's own
// scalers, which need none.
class NoBackend final : public ImagingBackend {
 public:
  void ReleaseBitmaps() override {}
  void CreateGdipBitmaps() override {}
  void CreateGdiBitmaps() override {}
  void GdiStretch(const uint8_t*, uint8_t*, int32_t, int32_t, bool) override {}
  void GdipDraw(const uint8_t*, uint8_t*, int32_t, int32_t) override {}
};

}  // namespace corvantis::testing
