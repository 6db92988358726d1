// Raw frames in a file that the host and the process feeding it both map:
// only slot numbers travel on the standard handles, four bytes a frame.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/raw_stream.h"

namespace corvantis::host {

// The file holds `slots` input frames of inBytes, then as many output frames
// of outBytes, each packed with its rows top first. The feeder fills a free
// input slot and writes its number (32 bits, little-endian) on our standard
// input; we read the frame, write the output frame into the slot of the same
// number and write the number back on our standard output. The feeder
// reuses a slot only once its number has come back.
class SharedFrames {
 public:
  SharedFrames() = default;
  ~SharedFrames();
  SharedFrames(const SharedFrames&) = delete;
  SharedFrames& operator=(const SharedFrames&) = delete;

  // Maps the file, which must hold every slot. False with `error` set.
  bool Open(const std::wstring& path, int32_t slots, size_t inBytes, size_t outBytes,
            std::string* error);
  bool IsOpen() const { return view_ != nullptr; }

  // Reads the next slot number. False at the end of the stream (`error`
  // left empty) and for a number cut short or past the last slot.
  bool NextSlot(RawInput& input, std::string* error);
  // The frames of the slot read last.
  const uint8_t* Input() const { return view_ + slot_ * inBytes_; }
  uint8_t* Output() const { return view_ + slots_ * inBytes_ + slot_ * outBytes_; }
  // Says that the slot's output frame is ready.
  bool Answer(RawOutput& output) const;

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  uint8_t* view_ = nullptr;
  size_t slots_ = 0, inBytes_ = 0, outBytes_ = 0;
  size_t slot_ = 0;
};

}  // namespace corvantis::host
