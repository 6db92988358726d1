// Raw frames on the standard handles: whole-frame reads and writes straight
// on the Windows handles, one call per block, for pipes, files and devices
// alike (the C runtime's streams would split them into rows or bytes).
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvantis::host {

class RawInput {
 public:
  explicit RawInput(HANDLE handle) : handle_(handle) {}
  // Reads `bytes` bytes, looping over short reads; fewer only at the end of
  // the stream or on a read error (then Failed() is true).
  size_t ReadFull(uint8_t* data, size_t bytes);
  bool Failed() const { return failed_; }
  // The read calls made so far and the bytes they returned: how the pipe's
  // writer and the reader meet (a pipe of 64 KiB gives 64 KiB a call).
  uint64_t Calls() const { return calls_; }
  uint64_t BytesRead() const { return bytesRead_; }
  // The bytes left from the current position of a file; -1 for a pipe, a
  // terminal or anything else whose length is not known in advance.
  int64_t RemainingBytes() const;

 private:
  const HANDLE handle_;
  bool failed_ = false;
  uint64_t calls_ = 0, bytesRead_ = 0;
};

class RawOutput {
 public:
  explicit RawOutput(HANDLE handle) : handle_(handle) {}
  bool WriteFull(const uint8_t* data, size_t bytes);

 private:
  const HANDLE handle_;
};

}  // namespace corvantis::host

namespace corvantis::host {

// Reads whole frames from a handle on a thread of its own, a few frames
// ahead of the caller, so that reading overlaps the work on the frames
// before (and the graph's set-up): the writer of a pipe is not kept waiting.
// kBuffers frame buffers.
class FramePrefetcher {
 public:
  FramePrefetcher(HANDLE input, size_t frameBytes) : input_(input), frameBytes_(frameBytes) {}
  ~FramePrefetcher();
  FramePrefetcher(const FramePrefetcher&) = delete;
  FramePrefetcher& operator=(const FramePrefetcher&) = delete;

  // Allocates the buffers and starts reading. False when out of memory.
  bool Start();
  // Waits for the next block: its bytes (frameBytes for a whole frame, fewer
  // at the end of the stream) and whether a read failed. The data stay valid
  // until the next call.
  const uint8_t* Next(size_t* got, bool* failed);
  // The reading thread's calls and bytes up to the block Next gave last.
  uint64_t Calls() const;
  uint64_t BytesRead() const;

 private:
  static constexpr int kBuffers = 4;
  struct Shared;
  static DWORD WINAPI ReadLoop(void* shared);

  const HANDLE input_;
  const size_t frameBytes_;
  Shared* shared_ = nullptr;
  int current_ = -1;  // the buffer the caller holds, -1 for none
};

}  // namespace corvantis::host
