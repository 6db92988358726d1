/*
 * Keeps a media type whose format bytes sit in a guarded block. Both ways of assigning go through
 * TakeFields, which swaps the pUnk reference and clears the format fields; the caller then fills
 * those in, with a placed block or with a bare length.
 */
#include "tests/hardening/guarded/guarded_media_type.h"

#include <cstring>

namespace corvantis::testing {

GuardedMediaType::GuardedMediaType(GuardMode mode) : type_(), block_(mode) {}

GuardedMediaType::GuardedMediaType(const AM_MEDIA_TYPE& source, GuardMode mode)
    : GuardedMediaType(mode) {
  if (source.pbFormat && source.cbFormat) {
    Assign(source, source.pbFormat, source.cbFormat);
  } else {
    Assign(source, nullptr, 0);
  }
}

GuardedMediaType::~GuardedMediaType() { DropUnknown(); }

void GuardedMediaType::DropUnknown() {
  if (IUnknown* unknown = type_.pUnk) {
    // Cleared before the call, so the type never holds a pointer to a released object.
    type_.pUnk = nullptr;
    unknown->Release();
  }
}

void GuardedMediaType::TakeFields(const AM_MEDIA_TYPE& fields) {
  // The reference on the new pUnk first: `fields` may be this type itself.
  if (fields.pUnk) fields.pUnk->AddRef();
  IUnknown* const unknown = fields.pUnk;
  // Copied before DropUnknown, which would null the pUnk of `fields` if it is this type.
  const AM_MEDIA_TYPE copy = fields;
  DropUnknown();
  type_ = copy;
  type_.pUnk = unknown;
  type_.pbFormat = nullptr;
  type_.cbFormat = 0;
}

bool GuardedMediaType::Assign(const AM_MEDIA_TYPE& fields, const void* format, ULONG length) {
  // This has already cleared pbFormat and cbFormat, so a failed Place leaves a type with no
  // format.
  TakeFields(fields);
  BYTE* block = block_.Place(length);
  if (!block) return false;
  if (length > 0 && format) std::memmove(block, format, length);
  // A block of 0 bytes is still a pointer: that of the guard itself.
  type_.pbFormat = block;
  type_.cbFormat = length;
  return true;
}

void GuardedMediaType::AssignWithoutBlock(const AM_MEDIA_TYPE& fields, ULONG length) {
  TakeFields(fields);
  type_.pbFormat = nullptr;
  type_.cbFormat = length;
}

}  // namespace corvantis::testing
