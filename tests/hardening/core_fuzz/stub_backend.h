// The GDI and GDI+ back-ends as a stub: records every call, refuses a draw
// without the resources of its kind, checks that a draw is handed the
// frame's own buffers with sizes inside them and that the plan it would
// read (its rectangles) is the current one and lies inside both frames, and
// then reads and writes every byte it was handed, so AddressSanitizer sees
// any size that is too large.
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame_transform.h"
#include "core/imaging_backend.h"
#include "heap_sample.h"

namespace corvantis::testing {

enum class BackendCall : uint8_t {
  kRelease,
  kCreateGdip,
  kCreateGdi,
  kStretch,
  kStretchHalftone,
  kDraw,
};

const char* NameOf(BackendCall call);

// What a stub draw leaves in the output: all outSize bytes, made from the
// call and from every one of the inSize input bytes.
void StubDraw(BackendCall call, const uint8_t* in, int32_t inSize, uint8_t* out,
              int32_t outSize);

class StubBackend final : public ImagingBackend {
 public:
  // The state whose plan a draw reads, and the samples of the next frame.
  void SetFrame(const TransformState* state, const HeapSample* in, const HeapSample* out) {
    state_ = state;
    in_ = in;
    out_ = out;
  }

  void ReleaseBitmaps() override;
  void CreateGdipBitmaps() override;
  void CreateGdiBitmaps() override;
  void GdiStretch(const uint8_t* in, uint8_t* out, int32_t inSize, int32_t outSize,
                  bool halftone) override;
  void GdipDraw(const uint8_t* in, uint8_t* out, int32_t inSize, int32_t outSize) override;

  std::vector<BackendCall> calls;

 private:
  void CheckHanded(const uint8_t* in, const uint8_t* out, int32_t inSize, int32_t outSize) const;

  const TransformState* state_ = nullptr;
  const HeapSample* in_ = nullptr;
  const HeapSample* out_ = nullptr;
  bool gdip_ = false;
  bool gdi_ = false;
};

}  // namespace corvantis::testing
