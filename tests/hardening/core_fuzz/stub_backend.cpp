/*
 * Follows the bitmap calls with one flag per kind and lets a draw through only if the flag of its
 * kind is set and SetFrame has named the state and both samples. Calls are logged before they are
 * checked and the log is not emptied here, so it covers all frames since the object was made. The
 * drawn bytes depend on nothing but StubDraw's arguments, so a model calling it with the same ones
 * gets the same picture.
 */
#include "stub_backend.h"

#include "fuzz_case.h"
#include "fuzz_finding.h"

namespace corvantis::testing {

const char* NameOf(BackendCall call) {
  switch (call) {
    case BackendCall::kRelease:
      return "ReleaseBitmaps";
    case BackendCall::kCreateGdip:
      return "CreateGdipBitmaps";
    case BackendCall::kCreateGdi:
      return "CreateGdiBitmaps";
    case BackendCall::kStretch:
      return "GdiStretch(coloroncolor)";
    case BackendCall::kStretchHalftone:
      return "GdiStretch(halftone)";
    case BackendCall::kDraw:
      return "GdipDraw";
  }
  return "?";
}

void StubDraw(BackendCall call, const uint8_t* in, int32_t inSize, uint8_t* out,
              int32_t outSize) {
  // The call seeds the sum and every input byte is folded in by position. The arithmetic is
  // unsigned, so overflow simply wraps.
  uint32_t sum = static_cast<uint32_t>(call) * 0x9E3779B9u;
  for (int32_t k = 0; k < inSize; ++k) sum = sum * 31u + in[k];
  for (int32_t k = 0; k < outSize; ++k) {
    // The cast keeps the low 8 bits: if the shifted sum ends in 250, byte 0 is 250 and byte 1 is
    // 257 - 256 = 1.
    out[k] = static_cast<uint8_t>((sum >> 8) + static_cast<uint32_t>(k) * 7u);
  }
}

void StubBackend::ReleaseBitmaps() {
  calls.push_back(BackendCall::kRelease);
  // One release drops both kinds, so a draw of either kind needs a new create call after it.
  gdip_ = gdi_ = false;
}

void StubBackend::CreateGdipBitmaps() {
  calls.push_back(BackendCall::kCreateGdip);
  gdip_ = true;
}

void StubBackend::CreateGdiBitmaps() {
  calls.push_back(BackendCall::kCreateGdi);
  gdi_ = true;
}

void StubBackend::CheckHanded(const uint8_t* in, const uint8_t* out, int32_t inSize,
                              int32_t outSize) const {
  FUZZ_REQUIRE(state_ && in_ && out_) << "a draw outside a frame";
  // The rectangles the back-end would hand GDI or GDI+: those of the plan of
  // the settings now in force, inside the input and the output frame.
  const ResizePlan& p = state_->plan;
  // The plan is computed afresh from the live settings, so settings changed without a new
  // preparation are caught here. Only the rectangles are compared, not the steps or strides.
  const ResizePlan current = PlanOf(state_->settings, state_->stream);
  FUZZ_REQUIRE(p.srcX == current.srcX && p.srcY == current.srcY && p.srcW == current.srcW &&
               p.srcH == current.srcH && p.dstX == current.dstX && p.dstY == current.dstY &&
               p.dstW == current.dstW && p.dstH == current.dstH)
      << "a draw with a stale plan: " << Describe(p) << ", current " << Describe(current);
  // An empty destination has no rectangle to place, so its position is not checked. The sums are
  // 64-bit because an offset plus a width could overflow 32 bits.
  if (p.dstW > 0 && p.dstH > 0) {
    FUZZ_REQUIRE(p.srcX >= 0 && p.srcY >= 0 && int64_t{p.srcX} + p.srcW <= state_->stream.inWidth &&
                 int64_t{p.srcY} + p.srcH <= state_->stream.inHeight && p.dstX >= 0 && p.dstY >= 0 &&
                 int64_t{p.dstX} + p.dstW <= state_->settings.outWidth &&
                 int64_t{p.dstY} + p.dstH <= state_->settings.outHeight)
        << "a draw with rectangles outside the frames: " << Describe(p);
  }
  // data() gives the block even for a sample whose GetPointer is null, so a draw handed a null
  // pointer fails here.
  FUZZ_REQUIRE(in == in_->data() && out == out_->data()) << "a draw handed other buffers";
  FUZZ_REQUIRE(inSize >= 0 && static_cast<size_t>(inSize) <= in_->size())
      << "input size " << inSize << " handed for a buffer of " << in_->size();
  FUZZ_REQUIRE(outSize >= 0 && static_cast<size_t>(outSize) <= out_->size())
      << "output size " << outSize << " handed for a buffer of " << out_->size();
}

void StubBackend::GdiStretch(const uint8_t* in, uint8_t* out, int32_t inSize, int32_t outSize,
                             bool halftone) {
  const BackendCall call = halftone ? BackendCall::kStretchHalftone : BackendCall::kStretch;
  calls.push_back(call);
  FUZZ_REQUIRE(gdi_) << "GdiStretch without DIB sections";
  CheckHanded(in, out, inSize, outSize);
  // Must follow CheckHanded, which has bounded both sizes by the samples' blocks.
  StubDraw(call, in, inSize, out, outSize);
}

void StubBackend::GdipDraw(const uint8_t* in, uint8_t* out, int32_t inSize, int32_t outSize) {
  calls.push_back(BackendCall::kDraw);
  FUZZ_REQUIRE(gdip_) << "GdipDraw without GDI+ bitmaps";
  CheckHanded(in, out, inSize, outSize);
  StubDraw(BackendCall::kDraw, in, inSize, out, outSize);
}

}  // namespace corvantis::testing
