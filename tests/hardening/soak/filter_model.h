// What the soak knows of the filter at one moment: the host's settings, the
// stored output type's pixel size, the connected input, the connected output
// (pitch, orientation, buffer) and the filter's bytes per pixel. Each change
// the soak makes is one step from one state to the next; the frame oracle
// works from a state alone.
#pragma once

#include <cstdint>
#include <string>

namespace corvantis::testing {

struct InputFormat {
  int32_t bytesPerPixel;  // 3 (RGB24) or 4 (RGB32)
  int32_t width;
  int32_t height;
  bool operator==(const InputFormat& o) const {
    return bytesPerPixel == o.bytesPerPixel && width == o.width && height == o.height;
  }
  bool operator!=(const InputFormat& o) const { return !(*this == o); }
};

// What the output connection gave: read back from the pins once it is made.
struct OutputConnection {
  bool connected = false;
  int32_t stride = 0;       // bytes per pixel x biWidth of the connection type
  bool flip = false;        // the connection type is top-down
  int32_t bufferBytes = 0;  // what the allocator granted per buffer
  int32_t buffers = 0;
  bool operator==(const OutputConnection& o) const {
    return connected == o.connected && stride == o.stride && flip == o.flip &&
           bufferBytes == o.bufferBytes && buffers == o.buffers;
  }
};

struct FilterModel {
  // Set by the host.
  int32_t outWidth = 300;
  int32_t outHeight = 200;
  int32_t flag = 1;
  int32_t method = 10;
  // biBitCount >> 3 of the stored output type; 0 while it has no header.
  int32_t storedBytesPerPixel = 0;
  // The stream.
  InputFormat input{0, 0, 0};
  OutputConnection output;
  // The bytes per pixel the filter scales with: one bit (1 << value) per
  // value it may hold. Two bits only after a reconnection that overlapped a
  // host's type change, whose order against the buffer negotiation is not
  // known.
  uint32_t bppChoices = 0;
  // The last change that wrote the filter's bytes per pixel from the
  // stored type (put_Size, put_MediaType), and the value it wrote.
  int64_t lastBppWrite = 0;
  int32_t lastBppWriteValue = 0;

  bool operator==(const FilterModel& o) const;
  bool operator!=(const FilterModel& o) const { return !(*this == o); }
};

// The step each accepted host call makes (op is the change's number).
FilterModel AfterPutSize(const FilterModel& before, int64_t op, int32_t height, int32_t width,
                         int32_t flag);
FilterModel AfterPutFlag(const FilterModel& before, int32_t flag);
FilterModel AfterPutMethod(const FilterModel& before, int32_t method);
// storedBytesPerPixel 0: the new type has no video header.
FilterModel AfterPutMediaType(const FilterModel& before, int64_t op, int32_t storedBytesPerPixel);

// The output pin connected again (or not) while no frame flowed. The
// buffer negotiation set the bytes per pixel to the input's, unless it did
// not run; a type change of the host after `negotiationBegan` may have come
// after it.
FilterModel AfterOutputConnection(const FilterModel& before, const OutputConnection& output,
                                  int64_t negotiationBegan);
// The input pin connected with `input` (the stored type becomes a copy of
// it), with no concurrent host change.
FilterModel AfterInputConnection(const FilterModel& before, const InputFormat& input);

// Whether the frames of this state are the core's own (identity copy, crop,
// methods 10 and 11), so the oracle gives their bytes; otherwise a platform
// back-end draws them and only their size is known.
bool BytesAreKnown(const FilterModel& state);

// Whether the filter validates these before storing them.
bool IsValidSize(int32_t width, int32_t height);
bool IsValidMethod(int32_t method);

std::string Describe(const FilterModel& state);

}  // namespace corvantis::testing
