// A byte buffer whose last byte is the last one that may be touched. On the
// host the tests run under AddressSanitizer, which sees any access past an
// exactly sized vector; in the Windows build (no sanitizer) the buffer ends
// where an inaccessible page begins, so a read or write past it faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace corvantis::testing {

class GuardedBytes {
 public:
  GuardedBytes(size_t size, uint8_t fill) : size_(size) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t dataPages = (size + page - 1) / page;
    span_ = (dataPages + 1) * page;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &old);
    data_ = base_ + dataPages * page - size;
#else
    bytes_.resize(size);
    data_ = bytes_.data();
#endif
    if (size > 0) std::memset(data_, fill, size);
  }
  ~GuardedBytes() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#endif
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  std::vector<uint8_t> Copy() const { return std::vector<uint8_t>(data_, data_ + size_); }

 private:
  size_t size_;
  uint8_t* data_ = nullptr;
#ifdef _WIN32
  uint8_t* base_ = nullptr;
  size_t span_ = 0;
#else
  std::vector<uint8_t> bytes_;
#endif
};

}  // namespace corvantis::testing
