/*
 * Manages the memory and the reference that an AM_MEDIA_TYPE carries, so that no two copies made
 * here share a format block. CopyMediaType does the deep copying and FreeMediaType the releasing;
 * CreateMediaType and CMediaType::Set build on both, and the copy constructors and assignments go
 * through Set. Blocks come from CoTaskMemAlloc, so a type can pass to and from other COM code.
 * Comparisons treat a block as present when its length and pointer are both set. Nothing here
 * locks.
 */
#include "framework/media_type.h"

#include <cstring>

namespace corvantis {

namespace {

// Overwrites the pointers without freeing them, so anything the type owns must be released first.
void MakeEmpty(AM_MEDIA_TYPE& type) {
  std::memset(&type, 0, sizeof(type));
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = 1;
}

bool HasFormatBlock(const AM_MEDIA_TYPE& type) {
  return type.cbFormat != 0 && type.pbFormat != nullptr;
}

// A type with cbFormat 40 but a null pbFormat counts as length 0 and equals one without a block,
// so memcmp is never given a null pointer.
bool SameFormatBlock(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  const ULONG lengthA = HasFormatBlock(a) ? a.cbFormat : 0;
  const ULONG lengthB = HasFormatBlock(b) ? b.cbFormat : 0;
  if (lengthA != lengthB) return false;
  return lengthA == 0 || std::memcmp(a.pbFormat, b.pbFormat, lengthA) == 0;
}

}  // namespace

void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.pbFormat) CoTaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk) {
    // The field is cleared before Release, so code run by that call no longer finds the pointer in
    // the type.
    IUnknown* unknown = type.pUnk;
    type.pUnk = nullptr;
    unknown->Release();
  }
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  FreeMediaType(*type);
  CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  if (!target || !source) return E_POINTER;
  if (target == source) return S_OK;
  *target = *source;
  // Drops the pointer borrowed from the source before anything can fail; otherwise freeing a
  // failed copy would free the source's block.
  target->pbFormat = nullptr;
  target->cbFormat = 0;
  if (target->pUnk) target->pUnk->AddRef();
  if (!HasFormatBlock(*source)) return S_OK;
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(block, source->pbFormat, source->cbFormat);
  target->pbFormat = block;
  target->cbFormat = source->cbFormat;
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
  if (!source) return nullptr;
  auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!copy) return nullptr;
  if (FAILED(CopyMediaType(copy, source))) {
    // A failed copy has already taken its reference on pUnk, which must be given back before the
    // structure goes.
    FreeMediaType(*copy);
    CoTaskMemFree(copy);
    return nullptr;
  }
  return copy;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE() { MakeEmpty(*this); }

CMediaType::CMediaType(const GUID* majorType) : CMediaType() { majortype = *majorType; }

// Delegating to the default constructor first gives Set null pointers to free instead of
// indeterminate ones.
CMediaType::CMediaType(const AM_MEDIA_TYPE& source) : CMediaType() { Set(source); }

CMediaType::CMediaType(const CMediaType& source) : CMediaType() { Set(source); }

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& source) {
  Set(source);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& source) {
  Set(source);
  return *this;
}

bool IsIdenticalMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  return a.majortype == b.majortype && a.subtype == b.subtype &&
         a.bFixedSizeSamples == b.bFixedSizeSamples &&
         a.bTemporalCompression == b.bTemporalCompression && a.lSampleSize == b.lSampleSize &&
         a.formattype == b.formattype && SameFormatBlock(a, b);
}

bool CMediaType::operator==(const CMediaType& other) const {
  return majortype == other.majortype && subtype == other.subtype &&
         formattype == other.formattype && SameFormatBlock(*this, other);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& source) {
  if (&source == static_cast<const AM_MEDIA_TYPE*>(this)) return S_OK;
  // Copy first: `source` may be owned by something this type references.
  AM_MEDIA_TYPE copy;
  const HRESULT hr = CopyMediaType(&copy, &source);
  FreeMediaType(*this);
  *static_cast<AM_MEDIA_TYPE*>(this) = copy;
  return hr;
}

void CMediaType::Swap(CMediaType& other) {
  // Plain AM_MEDIA_TYPE assignments move the raw pointers, bypassing the deep-copying operator=;
  // `mine` has no destructor that would free them.
  const AM_MEDIA_TYPE mine = *this;
  *static_cast<AM_MEDIA_TYPE*>(this) = other;
  static_cast<AM_MEDIA_TYPE&>(other) = mine;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  ResetFormatBuffer();
  if (length == 0) return nullptr;
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!block) return nullptr;
  std::memset(block, 0, length);
  pbFormat = block;
  cbFormat = length;
  return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return nullptr;
  }
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!block) return nullptr;
  std::memset(block, 0, length);
  // Growing from 88 to 100 bytes copies 88 and leaves 12 zero; shrinking from 100 to 88 keeps the
  // first 88.
  if (HasFormatBlock(*this)) std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
  ResetFormatBuffer();
  pbFormat = block;
  cbFormat = length;
  return block;
}

bool CMediaType::SetFormat(const BYTE* data, ULONG length) {
  if (length != 0 && !data) return false;
  if (length == 0) {
    ResetFormatBuffer();
    return true;
  }
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!block) return false;
  // Copied before the old block is freed, so `data` may point into this type's own block.
  std::memcpy(block, data, length);
  ResetFormatBuffer();
  pbFormat = block;
  cbFormat = length;
  return true;
}

void CMediaType::ResetFormatBuffer() {
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

// Zero means variable size and leaves lSampleSize at its last value, which IsIdenticalMediaType
// still compares.
void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    SetVariableSize();
    return;
  }
  bFixedSizeSamples = TRUE;
  lSampleSize = size;
}

void CMediaType::SetVariableSize() { bFixedSizeSamples = FALSE; }

void CMediaType::InitMediaType() {
  FreeMediaType(*this);
  MakeEmpty(*this);
}

bool CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || formattype == GUID_NULL;
}

bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& pattern) const {
  if (pattern.majortype != GUID_NULL && pattern.majortype != majortype) return false;
  if (pattern.subtype != GUID_NULL && pattern.subtype != subtype) return false;
  // Without a format type the pattern's block is ignored, even if it has one.
  if (pattern.formattype == GUID_NULL) return true;
  if (pattern.formattype != formattype) return false;
  if (!HasFormatBlock(pattern)) return true;
  return SameFormatBlock(*this, pattern);
}

}  // namespace corvantis
