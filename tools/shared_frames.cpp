/*
 * Maps a file of frame slots shared with another process and trades slot numbers with it over the
 * raw streams. After Open, each round is NextSlot, work on the slot's frames, then Answer, which
 * sends back the number NextSlot stored in slot_. Before a successful Open slots_ is 0, so
 * NextSlot rejects every number.
 */
#include "tools/shared_frames.h"

#include "tools/image_file.h"

namespace corvantis::host {

// Undone in reverse order; the checks cover an Open that failed part way and left its handles
// here.
SharedFrames::~SharedFrames() {
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool SharedFrames::Open(const std::wstring& path, int32_t slots, size_t inBytes,
                        size_t outBytes, std::string* error) {
  // Every size in 64 bits, checked against what one view of this process
  // can hold before anything is mapped.
  const uint64_t perSlot = uint64_t(inBytes) + uint64_t(outBytes);
  const uint64_t total = perSlot * uint64_t(slots > 0 ? slots : 0);
  // The zero tests come first because they guard the division, which detects a wrapped product: 3
  // slots of 1500 bytes give 4500, and 4500 / 1500 is 3 again.
  if (slots <= 0 || inBytes == 0 || outBytes == 0 || total / perSlot != uint64_t(slots) ||
      total > SIZE_MAX) {
    *error = "the shared frames of --shared-frames do not fit this process";
    return false;
  }
  file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    *error = "cannot open the shared frames '" + PrintablePath(path) + "' (" + LastErrorText() + ")";
    return false;
  }
  LARGE_INTEGER size;
  // A longer file is accepted. A shorter one must stop here, since CreateFileMappingW would
  // silently grow it.
  if (!GetFileSizeEx(file_, &size) || uint64_t(size.QuadPart) < total) {
    *error = "the shared frames '" + PrintablePath(path) + "' hold fewer bytes than " +
             std::to_string(slots) + " slots of " + std::to_string(perSlot);
    return false;
  }
  mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, DWORD(total >> 32),
                                DWORD(total & 0xFFFFFFFFu), nullptr);
  view_ = mapping_ ? static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0,
                                                         static_cast<SIZE_T>(total)))
                   : nullptr;
  if (!view_) {
    *error = "cannot map the shared frames '" + PrintablePath(path) + "' (" + LastErrorText() +
             ")";
    return false;
  }
  slots_ = size_t(slots);
  inBytes_ = inBytes;
  outBytes_ = outBytes;
  return true;
}

bool SharedFrames::NextSlot(RawInput& input, std::string* error) {
  uint8_t number[4];
  const size_t got = input.ReadFull(number, sizeof number);
  // No bytes and no failure is the normal end, so error stays untouched.
  if (got == 0 && !input.Failed()) return false;
  const uint32_t slot = uint32_t(number[0]) | uint32_t(number[1]) << 8 |
                        uint32_t(number[2]) << 16 | uint32_t(number[3]) << 24;
  // The range check keeps Input() and Output() inside the view; on failure slot_ keeps its old
  // value.
  if (got != sizeof number || slot >= slots_) {
    *error = input.Failed() ? "cannot read standard input"
                            : "standard input named no slot of the shared frames";
    return false;
  }
  slot_ = slot;
  return true;
}

bool SharedFrames::Answer(RawOutput& output) const {
  const uint32_t slot = uint32_t(slot_);
  // Low byte first, as NextSlot reads it: slot 258 goes out as 2, 1, 0, 0.
  const uint8_t number[4] = {uint8_t(slot), uint8_t(slot >> 8), uint8_t(slot >> 16),
                             uint8_t(slot >> 24)};
  return output.WriteFull(number, sizeof number);
}

}  // namespace corvantis::host
