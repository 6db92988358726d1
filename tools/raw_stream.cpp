#include "tools/raw_stream.h"

#include <algorithm>
#include <memory>
#include <new>

namespace corvantis::host {
namespace {

// One call moves at most this much: large enough to be one call per frame
// on a file, small enough for every pipe and device.
constexpr size_t kMaxCall = 64u << 20;

}  // namespace

size_t RawInput::ReadFull(uint8_t* data, size_t bytes) {
  size_t done = 0;
  while (done < bytes && !failed_) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(bytes - done, kMaxCall));
    ++calls_;
    if (!ReadFile(handle_, data + done, want, &got, nullptr)) {
      // The writer closing its end of a pipe is the end of the stream.
      if (GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF) failed_ = true;
      break;
    }
    if (got == 0) break;
    done += got;
    bytesRead_ += got;
  }
  return done;
}

int64_t RawInput::RemainingBytes() const {
  if (GetFileType(handle_) != FILE_TYPE_DISK) return -1;
  LARGE_INTEGER size, position, zero;
  zero.QuadPart = 0;
  if (!GetFileSizeEx(handle_, &size) || !SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) {
    return -1;
  }
  return size.QuadPart >= position.QuadPart ? size.QuadPart - position.QuadPart : 0;
}

bool RawOutput::WriteFull(const uint8_t* data, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    DWORD wrote = 0;
    const DWORD want = static_cast<DWORD>(std::min(bytes - done, kMaxCall));
    if (!WriteFile(handle_, data + done, want, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

}  // namespace corvantis::host

namespace corvantis::host {

// What the caller and the reading thread share. Whichever of them lets go
// last frees it, so a thread still blocked in a read when the caller gives
// up never writes into freed memory.
struct FramePrefetcher::Shared {
  volatile LONG references = 2;
  volatile LONG stopping = 0;
  HANDLE input = nullptr;
  size_t frameBytes = 0;
  // Not zeroed: that would hold up the first read by a pass over every
  // buffer; a read fills each block before anyone looks at it.
  std::unique_ptr<uint8_t[]> buffers[kBuffers];
  size_t got[kBuffers] = {};
  uint64_t calls[kBuffers] = {};      // the thread's totals when the block was read
  uint64_t bytesRead[kBuffers] = {};
  bool failed[kBuffers] = {};
  HANDLE filled[kBuffers] = {};  // set by the thread: the buffer holds a block
  HANDLE empty[kBuffers] = {};   // set by the caller: the buffer may be refilled

  ~Shared() {
    for (HANDLE event : filled) if (event) CloseHandle(event);
    for (HANDLE event : empty) if (event) CloseHandle(event);
  }
  void Release() {
    if (InterlockedDecrement(&references) == 0) delete this;
  }
};

DWORD WINAPI FramePrefetcher::ReadLoop(void* context) {
  Shared* shared = static_cast<Shared*>(context);
  RawInput input(shared->input);
  for (int i = 0;; i = (i + 1) % kBuffers) {
    WaitForSingleObject(shared->empty[i], INFINITE);
    if (shared->stopping) break;
    shared->got[i] = input.ReadFull(shared->buffers[i].get(), shared->frameBytes);
    shared->failed[i] = input.Failed();
    shared->calls[i] = input.Calls();
    shared->bytesRead[i] = input.BytesRead();
    SetEvent(shared->filled[i]);
    if (shared->got[i] != shared->frameBytes) break;
  }
  shared->Release();
  return 0;
}

bool FramePrefetcher::Start() {
  auto* shared = new (std::nothrow) Shared;
  if (!shared) return false;
  shared->input = input_;
  shared->frameBytes = frameBytes_;
  bool ok = true;
  for (auto& buffer : shared->buffers) {
    buffer.reset(new (std::nothrow) uint8_t[frameBytes_ > 0 ? frameBytes_ : 1]);
    ok = ok && buffer != nullptr;
  }
  for (int i = 0; i < kBuffers && ok; ++i) {
    shared->filled[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    shared->empty[i] = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ok = shared->filled[i] && shared->empty[i];
  }
  HANDLE thread = ok ? CreateThread(nullptr, 0, ReadLoop, shared, 0, nullptr) : nullptr;
  if (!thread) {
    delete shared;
    return false;
  }
  CloseHandle(thread);
  shared_ = shared;
  return true;
}

const uint8_t* FramePrefetcher::Next(size_t* got, bool* failed) {
  if (current_ >= 0) SetEvent(shared_->empty[current_]);
  current_ = (current_ + 1) % kBuffers;
  WaitForSingleObject(shared_->filled[current_], INFINITE);
  *got = shared_->got[current_];
  *failed = shared_->failed[current_];
  return shared_->buffers[current_].get();
}

uint64_t FramePrefetcher::Calls() const {
  return current_ >= 0 ? shared_->calls[current_] : 0;
}

uint64_t FramePrefetcher::BytesRead() const {
  return current_ >= 0 ? shared_->bytesRead[current_] : 0;
}

FramePrefetcher::~FramePrefetcher() {
  if (!shared_) return;
  InterlockedExchange(&shared_->stopping, 1);
  for (HANDLE event : shared_->empty) SetEvent(event);
  shared_->Release();
}

}  // namespace corvantis::host
