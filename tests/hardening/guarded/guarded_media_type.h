// An AM_MEDIA_TYPE whose format block lives in a guarded block of exactly
// cbFormat bytes, so a reader that trusts a header size instead of cbFormat
// faults at its first byte too many (guard after) or too early (guard
// before). The object owns the block and a reference on pUnk; its
// destructor is the deleter.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "tests/memory/guarded_block.h"

namespace corvantis::testing {

class GuardedMediaType {
 public:
  explicit GuardedMediaType(GuardMode mode);
  // A copy of `source`: its fields, its format block (cbFormat bytes from
  // pbFormat, when both are set) and a reference on its pUnk.
  GuardedMediaType(const AM_MEDIA_TYPE& source, GuardMode mode);
  ~GuardedMediaType();
  GuardedMediaType(const GuardedMediaType&) = delete;
  GuardedMediaType& operator=(const GuardedMediaType&) = delete;

  // Replaces the type: `fields` for everything but the block (its pbFormat
  // and cbFormat are ignored), and a block of `length` bytes copied from
  // `format` (which must not lie in this type's own block), or left for the
  // caller to write when `format` is null. A block of 0 bytes is still a
  // pointer: that of the guard. False, leaving the type without a block,
  // for lack of memory.
  bool Assign(const AM_MEDIA_TYPE& fields, const void* format, ULONG length);
  // The same with no block but a cbFormat of `length`: a pbFormat of null
  // that a careless reader would still index.
  void AssignWithoutBlock(const AM_MEDIA_TYPE& fields, ULONG length);

  const AM_MEDIA_TYPE* get() const { return &type_; }
  AM_MEDIA_TYPE* get() { return &type_; }
  const AM_MEDIA_TYPE& operator*() const { return type_; }
  const AM_MEDIA_TYPE* operator->() const { return &type_; }
  GuardMode mode() const { return block_.mode(); }
  const GuardedBlock& block() const { return block_; }

 private:
  void TakeFields(const AM_MEDIA_TYPE& fields);
  void DropUnknown();

  AM_MEDIA_TYPE type_;
  GuardedBlock block_;
};

}  // namespace corvantis::testing
