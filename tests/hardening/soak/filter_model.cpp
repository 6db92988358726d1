/*
 * Predicts the filter's state as pure steps: each After function copies the state before and
 * alters what its call touches. The bytes per pixel are kept as a set of bits, because a
 * reconnection can leave more than one value possible. BytesAreKnown then tells from a state
 * whether its frames can be compared byte for byte.
 */
#include "tests/hardening/soak/filter_model.h"

#include <sstream>

#include "core/scale_method.h"

namespace corvantis::testing {
namespace {

constexpr int32_t kCrop = 1;
constexpr int32_t kNearest = 10;
constexpr int32_t kBilinear = 11;

uint32_t Choice(int32_t bytesPerPixel) { return 1u << bytesPerPixel; }

// Storing an output size or a type rewrites the stored type; with a
// header, that also sets the filter's bytes per pixel from it.
void WriteStoredBpp(FilterModel& state, int64_t op) {
  // Without a header the bytes per pixel and the record of their last write stay as they were.
  if (state.storedBytesPerPixel == 0) return;
  state.bppChoices = Choice(state.storedBytesPerPixel);
  state.lastBppWrite = op;
  state.lastBppWriteValue = state.storedBytesPerPixel;
}

}  // namespace

// lastBppWrite and lastBppWriteValue are left out, so two changes that differ only in that record
// count as the same state.
bool FilterModel::operator==(const FilterModel& o) const {
  return outWidth == o.outWidth && outHeight == o.outHeight && flag == o.flag &&
         method == o.method && storedBytesPerPixel == o.storedBytesPerPixel &&
         input == o.input && output == o.output && bppChoices == o.bppChoices;
}

// Height comes before width here. With 300x200 stored, a request for width 200 and height 300
// keeps 300x200, but the flag is still taken and the stored type's bytes per pixel are still
// written.
FilterModel AfterPutSize(const FilterModel& before, int64_t op, int32_t height, int32_t width,
                         int32_t flag) {
  FilterModel after = before;
  // The current size turned on its side is taken as a mix-up: kept.
  if (!(width == before.outHeight && height == before.outWidth)) {
    after.outWidth = width;
    after.outHeight = height;
  }
  after.flag = flag;
  WriteStoredBpp(after, op);
  return after;
}

FilterModel AfterPutFlag(const FilterModel& before, int32_t flag) {
  FilterModel after = before;
  after.flag = flag;
  return after;
}

FilterModel AfterPutMethod(const FilterModel& before, int32_t method) {
  FilterModel after = before;
  after.method = method;
  return after;
}

FilterModel AfterPutMediaType(const FilterModel& before, int64_t op, int32_t storedBytesPerPixel) {
  FilterModel after = before;
  after.storedBytesPerPixel = storedBytesPerPixel;
  WriteStoredBpp(after, op);
  return after;
}

FilterModel AfterOutputConnection(const FilterModel& before, const OutputConnection& output,
                                  int64_t negotiationBegan) {
  FilterModel after = before;
  after.output = output;
  // Strictly later: a write by change negotiationBegan itself does not count as overlapping.
  const bool hostWroteMeanwhile = before.lastBppWrite > negotiationBegan;
  if (output.connected) {
    // A connection ran the buffer negotiation.
    after.bppChoices = Choice(before.input.bytesPerPixel);
  } else {
    // A failed one may have run it or not.
    after.bppChoices |= Choice(before.input.bytesPerPixel);
  }
  // With a 3-byte input and a 4-byte type stored during the negotiation, a connected output gives
  // bits 8 and 16, so either value is accepted.
  if (hostWroteMeanwhile) after.bppChoices |= Choice(before.lastBppWriteValue);
  return after;
}

FilterModel AfterInputConnection(const FilterModel& before, const InputFormat& input) {
  FilterModel after = before;
  after.input = input;
  after.storedBytesPerPixel = input.bytesPerPixel;
  // No host change overlaps this step, so one value replaces the whole set.
  after.bppChoices = Choice(input.bytesPerPixel);
  return after;
}

// Equal input and output sizes are enough whatever the flag or method; otherwise the crop flag or
// one of the listed methods decides.
bool BytesAreKnown(const FilterModel& s) {
  const bool identity = s.outWidth == s.input.width && s.outHeight == s.input.height;
  return identity || s.flag == kCrop || s.method == kNearest || s.method == kBilinear ||
         IsResampleMethod(s.method);
}

bool IsValidSize(int32_t width, int32_t height) { return width > 0 && height > 0; }

bool IsValidMethod(int32_t method) { return IsKnownMethod(method); }

std::string Describe(const FilterModel& s) {
  std::ostringstream text;
  text << "out " << s.outWidth << "x" << s.outHeight << " flag " << s.flag << " method "
       << s.method << " stored bpp " << s.storedBytesPerPixel << " | in " << s.input.width
       << "x" << s.input.height << "x" << s.input.bytesPerPixel << " | ";
  if (s.output.connected) {
    text << "out pin stride " << s.output.stride << (s.output.flip ? " top-down" : " bottom-up")
         << " buffer " << s.output.bufferBytes << " x" << s.output.buffers;
  } else {
    text << "out pin unconnected";
  }
  text << " | bpp";
  // Lists every value still possible: bppChoices 24 prints as 3 4.
  for (int32_t bpp = 1; bpp <= 4; ++bpp) {
    if (s.bppChoices & (1u << bpp)) text << " " << bpp;
  }
  return text.str();
}

}  // namespace corvantis::testing
