// Copying wide text into the fixed-size name fields of FILTER_INFO and
// PIN_INFO.
#pragma once

#include <cstddef>

namespace corvantis {

// Copies at most capacity - 1 characters of `source` (null: none) and
// terminates `target`.
inline void CopyTruncated(wchar_t* target, size_t capacity, const wchar_t* source) {
  size_t i = 0;
  if (source) {
    for (; i + 1 < capacity && source[i] != L'\0'; ++i) target[i] = source[i];
  }
  target[i] = L'\0';
}

}  // namespace corvantis
