// AM_MEDIA_TYPE ownership: the free, delete, copy and create helpers that the
// platform's callers expect, and CMediaType, an AM_MEDIA_TYPE that owns its
// format block (CoTaskMem) and its pUnk reference.
#pragma once

#include "framework/platform.h"

namespace corvantis {

// Frees the format block and releases pUnk; the type is left without a
// format (cbFormat 0, pbFormat and pUnk null). The GUIDs are kept.
void FreeMediaType(AM_MEDIA_TYPE& type);

// FreeMediaType, then frees the structure itself (CoTaskMemFree). For types
// handed out by IEnumMediaTypes::Next and IMediaSample::GetMediaType. Null is
// accepted.
void DeleteMediaType(AM_MEDIA_TYPE* type);

// Deep copy of `source` over `target`, whose previous contents are not freed:
// the format block goes into a fresh allocation and pUnk gets a reference. A
// block is copied only when both cbFormat and pbFormat are set. Returns
// E_OUTOFMEMORY, with `target` left without a format, when the block cannot
// be allocated; E_POINTER for a null argument.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);

// A CoTaskMemAlloc'd deep copy of `source` (for out parameters that the
// caller releases with DeleteMediaType), or null for lack of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);

// True when the two types agree in every field but pUnk: identifiers, the
// sample-size fields and the format block's length and bytes.
bool IsIdenticalMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

class CMediaType : public AM_MEDIA_TYPE {
 public:
  // The empty type: all identifiers GUID_NULL, no format block, fixed-size
  // samples of size 1.
  CMediaType();
  explicit CMediaType(const GUID* majorType);
  // Deep copies. When the format block cannot be allocated the copy has none
  // (use Set() where that must be reported).
  CMediaType(const AM_MEDIA_TYPE& source);  // NOLINT: implicit by design
  CMediaType(const CMediaType& source);
  ~CMediaType();

  CMediaType& operator=(const AM_MEDIA_TYPE& source);
  CMediaType& operator=(const CMediaType& source);

  // Equal when major type, subtype, format type and the format blocks (length
  // and bytes) are equal. Sample-size fields and pUnk are not compared.
  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const { return !(*this == other); }

  // Replaces this type with a deep copy of `source`; E_OUTOFMEMORY leaves it
  // with the source's fields but no format block.
  HRESULT Set(const AM_MEDIA_TYPE& source);

  // Exchanges the two owned types, format blocks and pUnk references
  // included, so that a copy can be made first and committed only once it
  // has succeeded. Cannot fail.
  void Swap(CMediaType& other);

  bool IsValid() const { return majortype != GUID_NULL; }
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  void SetType(const GUID* type) { majortype = *type; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  void SetFormatType(const GUID* type) { formattype = *type; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format block with `length` zero bytes; null (and no block)
  // for lack of memory.
  BYTE* AllocFormatBuffer(ULONG length);
  // Resizes the format block keeping its leading bytes; new bytes are zero.
  // Null, with the old block kept, for lack of memory.
  BYTE* ReallocFormatBuffer(ULONG length);
  // Replaces the format block with a copy of `length` bytes at `data`.
  bool SetFormat(const BYTE* data, ULONG length);
  void ResetFormatBuffer();

  void SetSampleSize(ULONG size);
  void SetVariableSize();
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

  // Frees everything and becomes the empty type.
  void InitMediaType();

  // A type with GUID_NULL as major type or format type is a pattern, not a
  // complete type.
  bool IsPartiallySpecified() const;
  // True when every field that `pattern` specifies matches this type: major
  // type, subtype and format type unless GUID_NULL in the pattern, and the
  // format block when the pattern has a format type and a block.
  bool MatchesPartial(const AM_MEDIA_TYPE& pattern) const;
};

}  // namespace corvantis
