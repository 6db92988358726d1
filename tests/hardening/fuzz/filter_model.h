// What the filter must answer and hold after each call, worked out from the
// rules the filter documents (its control interfaces, its negotiation and
// its frame limits) without asking the filter: the settings, the stream
// values, the stored output type and the connection, and beside them the
// core's own transform state, which runs every frame as the filter's must.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <vector>

#include "core/frame_transform.h"
#include "tests/filter/test_media_types.h"

namespace corvantis::testing {

// A copy of `type` as CMediaType's assignment makes it: a format block only
// when both cbFormat and pbFormat are set.
TypeRecord CopyOf(const AM_MEDIA_TYPE& type);
// The platform's empty media type.
TypeRecord EmptyType();

// What a sample tells of its buffer, when it does not tell the truth: no
// pointer, or a size of its own (negative, or smaller than the buffer).
struct SampleClaim {
  bool hasPointer = true;
  bool sizeLies = false;
  int32_t size = 0;
};

class FilterModel {
 public:
  FilterModel();

  // Each returns the HRESULT the filter must return and applies what an
  // acceptance changes; a refusal changes nothing.
  HRESULT CheckInputType(const AM_MEDIA_TYPE& type);
  HRESULT CheckTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out);
  HRESULT PutSize(int height, int width, long flag);
  HRESULT PutFlag(int flag);
  HRESULT PutMethod(int method);
  HRESULT PutMediaType(const AM_MEDIA_TYPE& type);
  // IPin::ReceiveConnection on the unconnected input pin.
  HRESULT ReceiveConnection(const AM_MEDIA_TYPE& type);
  void Disconnect();
  HRESULT GetMediaType(int position) const;
  // DecideBufferSize up to its call of SetProperties: a failure, or S_OK
  // with the cbBuffer it asks for.
  HRESULT DecideBufferSizeRequest(LONG* bytes);
  // The output pin's QueryAccept: S_OK or S_FALSE.
  HRESULT OutputQueryAccept(const AM_MEDIA_TYPE& type);

  // One frame through the core, as the filter must run it: `out` holds the
  // output buffer before the frame and receives it after; the claims are
  // what the two samples report of their buffers.
  void Frame(std::vector<BYTE>& in, std::vector<BYTE>& out, const SampleClaim& inClaim = {},
             const SampleClaim& outClaim = {});
  // Whether the frame's pass is our own (row copy, nearest, bilinear), so
  // its bytes are known; GDI and GDI+ draw what the platform draws.
  bool FrameIsOurs() const;
  // After Frame: whether the pass was refused (it would have left a
  // buffer) or wrote no picture.
  bool FrameDeclined(int32_t inSize, int32_t outSize) const;

  int OutHeight() const { return core_.settings.outHeight; }
  int OutWidth() const { return core_.settings.outWidth; }
  long Flag() const { return core_.settings.resizeFlag; }
  int Method() const { return core_.settings.method; }
  int InHeight() const { return core_.stream.inHeight; }
  int InWidth() const { return core_.stream.inWidth; }
  const TypeRecord& Stored() const { return stored_; }
  bool Connected() const { return connected_; }
  const TypeRecord& ConnectedType() const { return connectedType_; }
  const GUID& ConnectedSubtype() const { return connectedType_.subtype; }
  const TransformState& Core() const { return core_; }

  // The frame sizes the current values describe (64-bit: they may be huge
  // or negative): the input frame of the last accepted size at the
  // connected bit count, and the output buffer the filter asks for.
  int64_t NominalInputBytes() const;
  int64_t NominalOutputBytes() const;

 private:
  void UpdateOutputType();

  TransformState core_;
  TypeRecord stored_;
  bool connected_ = false;
  TypeRecord connectedType_;
};

}  // namespace corvantis::testing
