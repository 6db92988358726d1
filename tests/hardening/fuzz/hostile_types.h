// Media types and values for the fuzz: about half well formed (so the
// filter gets far enough to stream), the rest hostile: wrong format types,
// format blocks of every length from none to beyond the header, a null
// pbFormat with a cbFormat, bit counts and sizes of every kind (0, negative,
// odd, huge, overflowing).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

#include "tests/hardening/fuzz/fuzz_random.h"
#include "tests/hardening/guarded/guarded_media_type.h"

namespace corvantis::testing {

class HostileTypes {
 public:
  // `unknown` is attached as pUnk to some of the types.
  HostileTypes(FuzzRandom& random, IUnknown* unknown) : random_(random), unknown_(unknown) {}

  // A width or height: small mostly, edge values and anything sometimes.
  int32_t Dimension();
  // Both at once: mostly two Dimension()s, sometimes a pair whose products
  // (stride, frame, image size) land on or just past a 32-bit limit.
  void Dimensions(int32_t* width, int32_t* height);
  // A bit count for `subtype`: its own mostly, any other sometimes.
  WORD BitCount(const GUID& subtype);
  // A resize flag, a method code: in range mostly.
  int32_t Flag();
  int32_t Method();

  // A type offered to the input pin.
  void InputType(GuardedMediaType& type);
  // A type for the output side (CheckTransform, the output pin's
  // QueryAccept, put_MediaType): often one that fits `outHeight` and
  // `subtype`, with a width near `outWidth`.
  void OutputType(GuardedMediaType& type, int32_t outWidth, int32_t outHeight, const GUID& subtype);
  // Anything at all.
  void AnyType(GuardedMediaType& type);

 private:
  struct Shape {
    GUID majortype, subtype, formattype;
    int64_t blockBytes;  // -1: pbFormat null with a cbFormat
    int32_t width, height;
    WORD bitCount;
    DWORD compression;
    bool junk;  // the bytes around the header are random too
  };
  // Any shape at all; the major type is video `videoPercent` times in 100.
  Shape AnyShape(uint32_t videoPercent);
  void Build(GuardedMediaType& type, const Shape& shape);
  GUID AnyGuid();
  GUID Subtype();
  GUID FormatType();
  int64_t BlockBytes(const GUID& formattype);
  DWORD Compression();

  FuzzRandom& random_;
  IUnknown* const unknown_;
};

}  // namespace corvantis::testing
