/*
 * Keeps a parallel account of the filter's state and works out each answer from it. The calls
 * validate first and then write to core_, stored_ or the connection; most changes also set
 * prepareNeeded, which the next Frame acts on. stored_ is the output type, rewritten by
 * UpdateOutputType to the current output size, while connectedType_ keeps the input type as the
 * caller gave it. Frame runs the core's transform over that state, and FrameDeclined reads the
 * plan it leaves, so it is meaningful after Frame.
 */
#include "tests/hardening/fuzz/filter_model.h"

#include "framework/platform.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/fast/resample_tables.h"
#include "core/frame_bounds.h"
#include "tests/filter/core_reference.h"

namespace corvantis::testing {
namespace {

constexpr int64_t kMaxFrameBytes = INT32_MAX;

bool IsRgb(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32 ||
         subtype == MEDIASUBTYPE_RGB24;
}

// Where the BITMAPINFOHEADER of a video format block starts, or 0 when the
// block is of another format or too short for its header.
size_t HeaderOffset(const GUID& formattype, size_t blockBytes) {
  // The header lies behind other fields in both formats, so its offset is above 0 and 0 is free to
  // mean "no header". Both tests compare with the full structure, so every fixed field may be
  // reached once an offset is returned.
  if (formattype == FORMAT_VideoInfo && blockBytes >= sizeof(VIDEOINFOHEADER)) {
    return offsetof(VIDEOINFOHEADER, bmiHeader);
  }
  if (formattype == FORMAT_VideoInfo2 && blockBytes >= sizeof(VIDEOINFOHEADER2)) {
    return offsetof(VIDEOINFOHEADER2, bmiHeader);
  }
  return 0;
}

// The header of a caller's type, read within cbFormat bytes only.
bool ReadHeader(const AM_MEDIA_TYPE& type, BITMAPINFOHEADER* header) {
  if (!type.pbFormat) return false;
  const size_t offset = HeaderOffset(type.formattype, type.cbFormat);
  if (offset == 0) return false;
  // Copying avoids any need for the caller's block to be aligned.
  std::memcpy(header, type.pbFormat + offset, sizeof *header);
  return true;
}

// The header inside a record's own copy of the block.
BITMAPINFOHEADER* HeaderIn(TypeRecord& record) {
  if (!record.hasFormat) return nullptr;
  const size_t offset = HeaderOffset(record.formattype, record.format.size());
  return offset ? reinterpret_cast<BITMAPINFOHEADER*>(record.format.data() + offset) : nullptr;
}

const BITMAPINFOHEADER* HeaderIn(const TypeRecord& record) {
  return HeaderIn(const_cast<TypeRecord&>(record));
}

// Writes without a bounds test: the caller must have found a header with HeaderIn first, which
// proves the block is long enough.
template <typename T>
void Put(TypeRecord& record, size_t offset, const T& value) {
  std::memcpy(record.format.data() + offset, &value, sizeof value);
}

// Frames whose every byte count fits the platform's 32-bit sizes.
bool InputFrameFits(int64_t bitCount, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  // Rows are padded to 32 bits: 24 bits by 5 pixels is 120 bits, which rounds up to 4 words or 16
  // bytes.
  const int64_t stride = (bitCount * width + 31) / 32 * 4;
  // The row is tested before the product, as a huge row times a huge height would overflow even 64
  // bits.
  return stride <= kMaxFrameBytes && stride * height <= kMaxFrameBytes;
}

bool OutputSizeFits(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  // Sizes are judged as if each pixel took 4 bytes and the width were rounded up to a multiple of
  // 4: width 5 counts as 8 pixels, or 32 bytes. The pixel size in use plays no part.
  const int64_t rowBytes = 4 * ((width + 3) / 4 * 4);
  return rowBytes <= kMaxFrameBytes && rowBytes * height <= kMaxFrameBytes;
}

// The core's view of a sample: its buffer, reported as the sample claims
// it. A sample of no bytes still has a pointer: `empty`.
BufferFrame ClaimedFrame(std::vector<BYTE>& bytes, const SampleClaim& claim, uint8_t* empty) {
  uint8_t* data = nullptr;
  if (claim.hasPointer) data = bytes.empty() ? empty : bytes.data();
  const int32_t size = claim.sizeLies ? claim.size : static_cast<int32_t>(bytes.size());
  return BufferFrame(data, size);
}

}  // namespace

TypeRecord CopyOf(const AM_MEDIA_TYPE& t) {
  TypeRecord r{t.majortype, t.subtype, t.formattype, t.bFixedSizeSamples, t.bTemporalCompression,
               t.lSampleSize, t.pUnk, false, {}};
  if (t.pbFormat && t.cbFormat) {
    r.hasFormat = true;
    r.format.assign(t.pbFormat, t.pbFormat + t.cbFormat);
  }
  return r;
}

TypeRecord EmptyType() {
  return TypeRecord{GUID_NULL, GUID_NULL, GUID_NULL, TRUE, FALSE, 1, nullptr, false, {}};
}

FilterModel::FilterModel() : stored_(EmptyType()), connectedType_(EmptyType()) {}

// An accepting check is also a change of state: it takes over the input size, replaces the stored
// type and asks for a preparation. All refusals come before the first write. Bottom-up input alone
// is accepted, hence the refusal of a height of zero or less.
HRESULT FilterModel::CheckInputType(const AM_MEDIA_TYPE& type) {
  if (type.formattype != FORMAT_VideoInfo) return VFW_E_INVALID_MEDIA_TYPE;
  if (type.subtype != MEDIASUBTYPE_RGB24 && type.subtype != MEDIASUBTYPE_RGB32) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  BITMAPINFOHEADER header;
  if (!ReadHeader(type, &header) || header.biHeight <= 0) return VFW_E_INVALID_MEDIA_TYPE;
  if (!InputFrameFits(header.biBitCount, header.biWidth, header.biHeight)) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  core_.stream.inHeight = header.biHeight;
  core_.stream.inWidth = header.biWidth;
  core_.prepareNeeded = true;
  // The copy still has the input's size here; UpdateOutputType then overwrites it with the
  // output's.
  stored_ = CopyOf(type);
  UpdateOutputType();
  return S_OK;
}

// Of the input type just the subtype is read, which OutputQueryAccept relies on. An acceptance
// changes the output stride and the flip.
HRESULT FilterModel::CheckTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) {
  BITMAPINFOHEADER header;
  if (!ReadHeader(out, &header)) return VFW_E_INVALID_MEDIA_TYPE;
  if (!IsRgb(in.subtype) || !IsRgb(out.subtype) || in.subtype != out.subtype) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  const int64_t height = header.biHeight;
  // Either sign of the height is accepted, as a negative one means a top-down picture. The 64-bit
  // negation also holds for the smallest 32-bit height.
  if ((height < 0 ? -height : height) != core_.settings.outHeight) return VFW_E_INVALID_MEDIA_TYPE;
  // No row padding is added: 24 bits by 5 pixels gives 15 bytes, where the input rule gives 16.
  const int64_t stride = int64_t{header.biBitCount >> 3} * header.biWidth;
  if (header.biWidth <= 0 || stride * core_.settings.outHeight > kMaxFrameBytes) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  // The comparison is with the stride in the plan, not the last one negotiated. A change of flip
  // alone asks for no preparation.
  if (static_cast<int32_t>(stride) != core_.plan.outStride) core_.prepareNeeded = true;
  core_.stream.outStride = static_cast<int32_t>(stride);
  core_.stream.flip = header.biHeight < 0;
  return S_OK;
}

// With 320 x 240 current, a request for 240 x 320 succeeds but leaves 320 x 240. The flag is
// stored and a preparation is asked for in that case too.
HRESULT FilterModel::PutSize(int height, int width, long flag) {
  if (!OutputSizeFits(width, height)) return E_INVALIDARG;
  ScaleSettings& s = core_.settings;
  // The current size on its side is taken as a mix-up: size unchanged.
  if (!(width == s.outHeight && height == s.outWidth)) {
    s.outWidth = width;
    s.outHeight = height;
  }
  s.resizeFlag = flag;
  UpdateOutputType();
  core_.prepareNeeded = true;
  return S_OK;
}

// Any flag value is accepted. The stored type does not depend on the flag, so it is not rebuilt.
HRESULT FilterModel::PutFlag(int flag) {
  core_.settings.resizeFlag = flag;
  core_.prepareNeeded = true;
  return S_OK;
}

HRESULT FilterModel::PutMethod(int method) {
  if (!IsKnownMethod(method)) return E_INVALIDARG;
  core_.settings.method = method;
  core_.prepareNeeded = true;
  return S_OK;
}

// Nothing about the type is checked, so stored_ may end up without a usable header;
// UpdateOutputType copes with that. The connection and the input size stay as they are.
HRESULT FilterModel::PutMediaType(const AM_MEDIA_TYPE& type) {
  stored_ = CopyOf(type);
  UpdateOutputType();
  return S_OK;
}

// CheckInputType does the validation and the state change; whatever its refusal, the caller sees
// the one connection error. connectedType_ is copied from the argument because stored_ already
// carries the output size.
HRESULT FilterModel::ReceiveConnection(const AM_MEDIA_TYPE& type) {
  if (CheckInputType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  connected_ = true;
  connectedType_ = CopyOf(type);
  return S_OK;
}

// The input size, the stored type and the settings outlive the connection.
void FilterModel::Disconnect() {
  connected_ = false;
  connectedType_ = EmptyType();
}

// The connection is tested before the position, so a negative position on an unconnected filter
// still answers VFW_E_NOT_CONNECTED.
HRESULT FilterModel::GetMediaType(int position) const {
  if (!connected_) return VFW_E_NOT_CONNECTED;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return S_OK;
}

HRESULT FilterModel::DecideBufferSizeRequest(LONG* bytes) {
  if (!connected_) return VFW_E_NOT_CONNECTED;
  const BITMAPINFOHEADER* input = HeaderIn(connectedType_);
  if (!input) return VFW_E_INVALID_MEDIA_TYPE;
  // Taken from the connected type, replacing what UpdateOutputType read from the stored type. It
  // is written before the request is judged, so a case that ends in E_FAIL has set it too.
  core_.stream.bytesPerPixel = input->biBitCount >> 3;
  // A stride of 960 and 240 rows ask for 230400 bytes.
  const int64_t request = int64_t{core_.stream.outStride} * core_.settings.outHeight;
  if (request <= 0 || request > kMaxFrameBytes) return E_FAIL;
  *bytes = static_cast<LONG>(request);
  return S_OK;
}

// An accepted query goes through CheckTransform and so leaves its stride and flip behind, although
// the caller merely asked.
HRESULT FilterModel::OutputQueryAccept(const AM_MEDIA_TYPE& type) {
  if (!connected_) return S_FALSE;  // the output pin takes no type before the input has one
  AM_MEDIA_TYPE input{};
  input.subtype = connectedType_.subtype;
  return CheckTransform(input, type) == S_OK ? S_OK : S_FALSE;
}

void FilterModel::UpdateOutputType() {
  const int32_t width = core_.settings.outWidth;
  const int32_t height = core_.settings.outHeight;
  if (BITMAPINFOHEADER* header = HeaderIn(stored_)) {
    header->biHeight = height;
    header->biWidth = width;
    core_.stream.bytesPerPixel = header->biBitCount >> 3;
    // Width 5 and height 2 at 3 bytes a pixel give 3 * 2 * 8 = 48 bytes. The rounding applies to
    // pixels, so this can exceed stride times height from CheckTransform.
    const int64_t size =
        int64_t{core_.stream.bytesPerPixel} * height * ((int64_t{width} + 3) / 4 * 4);
    const DWORD declared = size < 0 || size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<DWORD>(size);
    header->biSizeImage = declared;
    stored_.sampleSize = declared;
    const RECT whole = {0, 0, width, height};
    // The two rectangles open both format structures at the same offsets, so VIDEOINFOHEADER's
    // offsets serve for either.
    Put(stored_, offsetof(VIDEOINFOHEADER, rcSource), whole);
    Put(stored_, offsetof(VIDEOINFOHEADER, rcTarget), whole);
    if (stored_.formattype == FORMAT_VideoInfo2) {
      const DWORD zero = 0;
      Put(stored_, offsetof(VIDEOINFOHEADER2, dwInterlaceFlags), zero);
      Put(stored_, offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX), zero);
      Put(stored_, offsetof(VIDEOINFOHEADER2, dwPictAspectRatioY), zero);
      Put(stored_, offsetof(VIDEOINFOHEADER2, dwControlFlags), zero);
    }
  }
  // Set even when the stored type has no header, because the settings may have changed all the
  // same.
  core_.prepareNeeded = true;
}

void FilterModel::Frame(std::vector<BYTE>& in, std::vector<BYTE>& out, const SampleClaim& inClaim,
                        const SampleClaim& outClaim) {
  // These two values are refreshed just when a preparation is due. Otherwise a new connected type
  // would alter the stream values under a plan already made.
  if (core_.prepareNeeded) {
    // The plan's input stride comes from the connected type's header.
    const BITMAPINFOHEADER* header = HeaderIn(connectedType_);
    core_.stream.inBitCount = header ? header->biBitCount : 0;
    core_.stream.inBiWidth = header ? header->biWidth : 0;
  }
  // Two bytes give an empty input and an empty output distinct, non-null addresses, as two real
  // samples would have.
  uint8_t empty[2] = {};
  BufferFrame inFrame = ClaimedFrame(in, inClaim, &empty[0]);
  BufferFrame outFrame = ClaimedFrame(out, outClaim, &empty[1]);
  NoBackend backend;
  Transform(core_, backend, inFrame, outFrame);
}

// Equal sizes are tested first because a row copy runs there even when a GDI method is set.
bool FilterModel::FrameIsOurs() const {
  const ScaleSettings& s = core_.settings;
  if (s.outWidth == core_.stream.inWidth && s.outHeight == core_.stream.inHeight) return true;
  return s.resizeFlag == kResizeCrop || s.method == kMethodNearest ||
         s.method == kMethodBilinear || IsResampleMethod(s.method);
}

// Takes the sizes the samples claimed, with the same precedence as FrameIsOurs. Platform passes
// fall through to false.
bool FilterModel::FrameDeclined(int32_t inSize, int32_t outSize) const {
  const ScaleSettings& s = core_.settings;
  const ResizePlan& plan = core_.plan;
  const int32_t bpp = core_.stream.bytesPerPixel;
  if (s.outWidth == core_.stream.inWidth && s.outHeight == core_.stream.inHeight) {
    return std::min(plan.inStride, plan.outStride) <= 0 || !CopyFitsBuffers(plan, inSize, outSize);
  }
  const bool nearest = s.resizeFlag == kResizeCrop || s.method == kMethodNearest;
  if (nearest) return (bpp != 3 && bpp != 4) || !ScaleFitsBuffers(plan, bpp, inSize, outSize);
  // Pixel sizes other than 4 are measured as 3 bytes, since that is what the bilinear scaler
  // touches for them.
  if (s.method == kMethodBilinear) return !ScaleFitsBuffers(plan, bpp == 4 ? 4 : 3, inSize, outSize);
  if (IsResampleMethod(s.method)) {
    return (bpp != 3 && bpp != 4) || !ResamplePlanRuns(plan) ||
           !ResamplePlanFitsBudget(s.method, bpp, plan) || !ScaleFitsBuffers(plan, bpp, inSize, outSize);
  }
  return false;
}

int64_t FilterModel::NominalInputBytes() const {
  const BITMAPINFOHEADER* header = HeaderIn(connectedType_);
  // Without a usable connected header 24 bits are assumed, which still gives the fuzz a plausible
  // sample size.
  const int64_t bits = header ? header->biBitCount : 24;
  const int64_t stride = (bits * core_.stream.inWidth + 31) / 32 * 4;
  return stride * core_.stream.inHeight;
}

int64_t FilterModel::NominalOutputBytes() const {
  return int64_t{core_.stream.outStride} * core_.settings.outHeight;
}

}  // namespace corvantis::testing
