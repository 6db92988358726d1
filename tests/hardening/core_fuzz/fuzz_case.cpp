/*
 * Turns a raw byte string into one test case. DecodeFuzzCase draws selector bytes from a single
 * front-to-back reader, so the order of its reads is the input format, and changing it gives saved
 * inputs a new meaning. Buffer sizes stay zero at that point: PlanOf computes a plan from the
 * decoded values, and ResolveBufferSizes then sizes both buffers from that plan. OverriddenPlan
 * applies the fuzzed fields to a copy, leaving the computed plan intact for other checks.
 */
#include "fuzz_case.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "core/frame_bounds.h"
#include "core/frame_format.h"

namespace corvantis::testing {
namespace {

// Reads the input front to back; past its end every read gives zero, so
// any prefix of an input is an input.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // at_ stops at size_, so reading past the end neither moves the position nor touches memory.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t U32() { return uint32_t{U16()} | (uint32_t{U16()} << 16); }
  uint64_t U64() { return uint64_t{U32()} | (uint64_t{U32()} << 32); }
  // Once the input is used up this is the end pointer and restSize() is 0, so the pair describes
  // an empty range.
  const uint8_t* rest() const { return data_ + (at_ < size_ ? at_ : size_); }
  size_t restSize() const { return at_ < size_ ? size_ - at_ : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Reinterprets the bits as two's complement without an out-of-range cast. 0xFFFFFFFF inverts to 0
// and gives -1; 0x80000000 inverts to 0x7FFFFFFF and gives INT32_MIN, with no step overflowing.
int32_t FromBits(uint32_t bits) {
  if (bits <= 0x7FFFFFFFu) return static_cast<int32_t>(bits);
  return -static_cast<int32_t>(~bits) - 1;
}

// The ends of every range the products and sums of the core could cross.
constexpr int32_t kSpecialCounts[32] = {
    0,          1,          2,          3,           4,           -1,
    -2,         -3,         INT32_MAX,  INT32_MAX - 1, INT32_MAX - 2, INT32_MAX - 3,
    INT32_MIN,  INT32_MIN + 1, 46340,   46341,       65535,       65536,
    1 << 24,    1 << 28,    1 << 29,    (1 << 29) + 1, 1 << 30,   (1 << 30) - 1,
    -(1 << 30), 0x55555555, 715827882,  715827883,   536870911,   1073741823,
    16,         17,
};

// A width, height, stride or offset: mostly small and positive, sometimes
// one of the special counts, zero or below, or any 32-bit value.
int32_t Count(ByteReader& r) {
  // The low four bits choose the kind of value and the high four, v, vary it. A zero byte gives 1,
  // so an exhausted input still yields a 1x1 frame.
  const uint8_t s = r.Byte();
  const int32_t v = s >> 4;
  switch (s & 15) {
    case 6:
    case 7:
      return 33 + r.Byte();
    case 8:
    case 9:
      return r.U16() % 4096;
    case 10:
    case 11:
      // Selector 10 reaches table entries 0 to 15 and selector 11 entries 16 to 31. Byte 0xAB has
      // v = 10 and selector 11, so it picks entry 26, 715827882, the largest count whose triple
      // fits in an int32_t.
      return kSpecialCounts[v + 16 * (s & 1)];
    case 12:
      // Gives 0 down to -7 for v below 8, and 9 to 16 for the rest.
      return v < 8 ? -v : 1 + v;
    case 13:
      return FromBits(r.U32());
    default:
      return 1 + v + 16 * (s & 1);  // 1 to 32
  }
}

int32_t Flag(ByteReader& r) {
  const uint8_t s = r.Byte();
  // 200 of the 256 byte values give a flag from 0 to 4; the others go to the extremes or to a raw
  // 32-bit value.
  if (s < 200) return s % 5;
  switch (s % 4) {
    case 0:
      return -1;
    case 1:
      return INT32_MIN;
    case 2:
      return INT32_MAX;
    default:
      return FromBits(r.U32());
  }
}

ScaleMethod Method(ByteReader& r) {
  const uint8_t s = r.Byte();
  // Half the inputs run our own scalers (a zero byte: the default method);
  // the back-end codes only reach the stub.
  if (s < 128) return kMethodNearest + s % 5;  // 10 to 14
  // The modulus is 17, not 15, so that codes just beyond the range turn up regularly.
  if (s < 224) return s % 17;  // 0 to 14, and 15 and 16 just past them
  switch (s % 4) {
    case 0:
      return -1;
    case 1:
      return 255;
    case 2:
      return INT32_MIN;
    default:
      return FromBits(r.U32());
  }
}

uint16_t BitCount(ByteReader& r) {
  static constexpr uint16_t kBitCounts[16] = {24, 32, 24, 32, 24, 32, 0,  1,
                                              8,  16, 31, 33, 48, 64, 65535, 0};
  const uint8_t s = r.Byte();
  // Selector 15 is taken here for a raw 16-bit count, so the lookup below uses entries 0 to 14.
  if ((s & 15) == 15) return r.U16();
  return kBitCounts[s & 15];
}

int32_t BytesPerPixel(ByteReader& r, uint16_t bitCount) {
  const uint8_t s = r.Byte();
  switch (s % 8) {
    case 5:
      return 3;
    case 6:
      return 4;
    case 7:
      // The upper five bits give -4 to 11 when below 16, which covers zero and negative pixel
      // sizes. Byte 0x0F has 1 there and gives -3. From 16 on, a general count is read instead.
      return (s >> 3) < 16 ? static_cast<int32_t>(s >> 3) - 4 : Count(r);
    default:
      return bitCount >> 3;  // what negotiation derives
  }
}

// The input header's width, as negotiation records it or otherwise.
int32_t BiWidth(ByteReader& r, int32_t inWidth) {
  const uint8_t s = r.Byte();
  switch (s % 8) {
    case 6:
      // The sum is unsigned because it may wrap: INT32_MAX plus 1 becomes INT32_MIN here, where a
      // signed addition would be undefined.
      return FromBits(static_cast<uint32_t>(inWidth) + (s >> 3));
    case 7:
      return Count(r);
    default:
      return inWidth;
  }
}

// The output stride as CheckTransform sets it, padded, short, or any value.
int32_t OutStride(ByteReader& r, uint16_t bitCount, int32_t outWidth) {
  const uint8_t s = r.Byte();
  // Cases 5 and 6 move 1 to 32 bytes above or below this value, in unsigned arithmetic so that a
  // stride at the end of the range wraps.
  const int32_t natural = OutputStride(bitCount, outWidth);
  switch (s % 8) {
    case 5:
      return FromBits(static_cast<uint32_t>(natural) + 1 + (s >> 3));
    case 6:
      return FromBits(static_cast<uint32_t>(natural) - 1 - (s >> 3));
    case 7:
      return Count(r);
    default:
      return natural;
  }
}

double Step(ByteReader& r) {
  const uint8_t s = r.Byte();
  switch (s % 16) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      return 1.0;
    case 3:
      return 0.5;
    case 4:
      return 2.0;
    case 5:
      // Has no exact double, so running sums of this step pick up rounding.
      return 1.0 / 3.0;
    case 6:
      return -1.0;
    case 7:
      return std::numeric_limits<double>::infinity();
    case 8:
      return -std::numeric_limits<double>::infinity();
    case 9:
      return std::numeric_limits<double>::quiet_NaN();
    case 10:
      // Too small to change a coordinate of 1 or more when added to it, so such a position stands
      // still.
      return 1e-300;
    case 11:
      return 1e300;
    case 12:
      // 2^31, the first whole number an int32_t cannot hold.
      return 2147483648.0;
    case 13: {
      // Any bit pattern can come out, including subnormals and NaNs with unusual payloads.
      const uint64_t bits = r.U64();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    default: {
      // An ordinary ratio between 1/256 and 256; adding 1 keeps the divisor from being zero. Bytes
      // 1 and 2 give 2/3.
      const int32_t a = 1 + r.Byte(), b = 1 + r.Byte();
      return static_cast<double>(a) / static_cast<double>(b);
    }
  }
}

constexpr int32_t kPlanFields = 15;
constexpr int32_t kXStepField = 8;
constexpr int32_t kYStepField = 9;

// `field` must be 0 to 14. Entries 8 and 9 are the double steps and give null, so callers handle
// those two before dereferencing the result.
int32_t* IntField(ResizePlan& p, int32_t field) {
  int32_t* fields[kPlanFields] = {&p.srcX,      &p.srcY,     &p.srcW,    &p.srcH,
                                  &p.dstX,      &p.dstY,     &p.dstW,    &p.dstH,
                                  nullptr,      nullptr,     &p.outHeight, &p.inHeight,
                                  &p.inWidth,   &p.outStride, &p.inStride};
  return fields[field];
}

// Most choices fit the frame (the natural size, the least a pass needs, or
// more); the others are short by a little, far too small, or any size.
int64_t Pick(const SizeChoice& choice, int64_t natural, int64_t minimal) {
  // The selector's high four bits set the distance from the chosen size. Selector 0x28 has kind 8
  // and small = 2, so the buffer ends up 3 bytes below the minimum.
  const int64_t small = choice.selector >> 4;
  int64_t size = 0;
  switch (choice.selector % 16) {
    case 4:
    case 5:
      size = minimal;
      break;
    case 6:
    case 7:
      size = natural + 1 + small;
      break;
    case 8:
    case 9:
      size = minimal - 1 - small;
      break;
    case 10:
    case 11:
      size = natural - 1 - small;
      break;
    case 12:
      size = small;
      break;
    case 13:
      size = choice.raw;
      break;
    case 14:
      size = 0;
      break;
    default:
      size = natural;
      break;
  }
  // A negative stride, or a subtraction from a tiny frame, can lead below zero. Clamping comes
  // first so that the result is always a valid allocation size.
  if (size < 0) size = 0;
  // A frame too large for the fuzzer gets a buffer far too small for it.
  if (size > kMaxBufferBytes) size = choice.raw % 4096;
  return size;
}

}  // namespace

FuzzCase DecodeFuzzCase(const uint8_t* data, size_t size) {
  ByteReader r(data, size);
  FuzzCase c;
  const uint8_t mode = r.Byte();
  c.stream.flip = (mode & 1) != 0;
  c.changeSettings = (mode & 2) != 0;
  const bool overridePlan = (mode & 4) != 0;
  c.hasTime = (mode & 8) != 0;
  c.hasMediaTime = (mode & 16) != 0;
  c.syncPoint = (mode & 32) != 0;
  c.preroll = (mode & 64) != 0;
  // Comparing the whole byte keeps missing buffers rare, one value in 256 for each side, and means
  // both are never null together.
  const uint8_t nulls = r.Byte();
  c.inNull = nulls == 0xF1;
  c.outNull = nulls == 0xF2;

  c.stream.inWidth = Count(r);
  c.stream.inHeight = Count(r);
  c.settings.outWidth = Count(r);
  c.settings.outHeight = Count(r);
  c.settings.resizeFlag = Flag(r);
  c.settings.method = Method(r);
  c.stream.inBitCount = BitCount(r);
  // Needs the bit count read just before it; likewise the header width needs inWidth, and the
  // output stride needs both the bit count and outWidth.
  c.stream.bytesPerPixel = BytesPerPixel(r, c.stream.inBitCount);
  c.stream.inBiWidth = BiWidth(r, c.stream.inWidth);
  c.stream.outStride = OutStride(r, c.stream.inBitCount, c.settings.outWidth);
  c.inChoice.selector = r.Byte();
  c.inChoice.raw = r.U16();
  c.outChoice.selector = r.Byte();
  c.outChoice.raw = r.U16();
  // Optional parts use up input only when their mode bit is set, so flipping such a bit shifts the
  // meaning of the bytes after it.
  if (c.changeSettings) {
    c.method2 = Method(r);
    c.flag2 = Flag(r);
  }
  if (c.hasTime) {
    c.timeStart = static_cast<int64_t>(r.U32());
    // The stop lies 1 to 256 units after the start, so the interval is never empty or reversed.
    c.timeStop = c.timeStart + 1 + r.Byte();
  }
  if (c.hasMediaTime) {
    c.mediaStart = static_cast<int64_t>(r.U16());
    c.mediaStop = c.mediaStart + 1;
  }
  if (overridePlan) {
    // One to three overrides. A field may be drawn more than once.
    const int32_t count = 1 + r.Byte() % 3;
    for (int32_t k = 0; k < count; ++k) {
      PlanOverride o;
      o.field = r.Byte() % kPlanFields;
      if (o.field == kXStepField || o.field == kYStepField) {
        o.step = Step(r);
      } else {
        o.value = Count(r);
      }
      c.overrides.push_back(o);
    }
  }
  c.fraction = Step(r);
  // Points into the caller's data, which therefore has to outlive the case.
  c.pixels = r.rest();
  c.pixelCount = r.restSize();
  return c;
}

ResizePlan PlanOf(const ScaleSettings& s, const StreamValues& v) {
  return ComputeResizePlan(v.inWidth, v.inHeight, v.inBitCount, v.inBiWidth, s.outWidth,
                           s.outHeight, v.outStride, s.resizeFlag);
}

// Takes the case's pixel size but the plan's dimensions and strides. A height of zero or below
// counts as no rows in the natural sizes, and products are widened to 64 bits before multiplying.
void ResolveBufferSizes(FuzzCase& c, const ResizePlan& p) {
  const int32_t bpp = c.stream.bytesPerPixel;
  const int64_t inNatural = int64_t{p.inStride} * (p.inHeight > 0 ? p.inHeight : 0);
  const int64_t inMinimal = RowsExtent(p.inStride, int64_t{bpp} * p.inWidth, p.inHeight);
  // What negotiation asks of the allocator, and the most a pass writes.
  const int64_t outNatural = int64_t{p.outStride} * (p.outHeight > 0 ? p.outHeight : 0);
  // The row length ends at the destination's right edge, dstX + dstW pixels, so this can come out
  // smaller than the full output frame.
  const int64_t outMinimal =
      RowsExtent(p.outStride, int64_t{bpp} * (int64_t{p.dstX} + p.dstW), p.outHeight);
  c.inSize = Pick(c.inChoice, inNatural, inMinimal);
  c.outSize = Pick(c.outChoice, outNatural, outMinimal);
}

ResizePlan OverriddenPlan(const FuzzCase& c, const ResizePlan& plan) {
  ResizePlan p = plan;
  // Applied in drawing order, so the last override of a field wins.
  for (const PlanOverride& o : c.overrides) {
    if (o.field == kXStepField) {
      p.xStep = o.step;
    } else if (o.field == kYStepField) {
      p.yStep = o.step;
    } else {
      *IntField(p, o.field) = o.value;
    }
  }
  return p;
}

std::string Describe(const ResizePlan& p) {
  std::ostringstream s;
  // 17 significant digits identify a double exactly, so the printed steps can be used to rebuild
  // the plan.
  s.precision(17);
  s << "plan src (" << p.srcX << ", " << p.srcY << ") " << p.srcW << "x" << p.srcH << " dst ("
    << p.dstX << ", " << p.dstY << ") " << p.dstW << "x" << p.dstH << " steps " << p.xStep
    << ", " << p.yStep << " in " << p.inWidth << "x" << p.inHeight << " stride " << p.inStride
    << " out height " << p.outHeight << " stride " << p.outStride;
  return s.str();
}

// The buffer sizes print as 0 until ResolveBufferSizes has run.
std::string Describe(const FuzzCase& c) {
  std::ostringstream s;
  s << "in " << c.stream.inWidth << "x" << c.stream.inHeight << " bits " << c.stream.inBitCount
    << " biWidth " << c.stream.inBiWidth << " bpp " << c.stream.bytesPerPixel << ", out "
    << c.settings.outWidth << "x" << c.settings.outHeight << " stride " << c.stream.outStride
    << ", flag " << c.settings.resizeFlag << ", method " << c.settings.method
    << (c.stream.flip ? ", flipped" : "") << ", buffers " << c.inSize << (c.inNull ? " (null)" : "")
    << " and " << c.outSize << (c.outNull ? " (null)" : "");
  if (c.changeSettings) s << ", then method " << c.method2 << " flag " << c.flag2;
  if (!c.overrides.empty()) s << ", " << c.overrides.size() << " plan override(s)";
  s << ", " << c.pixelCount << " pixel bytes";
  return s.str();
}

}  // namespace corvantis::testing
