// Builds the resampling tables of one plan, chooses their rows and runs a
// frame through them.
#include "core/resample_tables.h"

#include <algorithm>
#include <new>

namespace corvantis {
namespace {

// Compares field by field, and a field added to ResizePlan has to be added here too, or Serves
// would accept tables built for a different plan. The steps are compared exactly, so a NaN step
// never matches, not even itself.
bool SamePlan(const ResizePlan& a, const ResizePlan& b) {
  return a.srcX == b.srcX && a.srcY == b.srcY && a.srcW == b.srcW && a.srcH == b.srcH &&
         a.dstX == b.dstX && a.dstY == b.dstY && a.dstW == b.dstW && a.dstH == b.dstH &&
         a.xStep == b.xStep && a.yStep == b.yStep && a.outHeight == b.outHeight &&
         a.inHeight == b.inHeight && a.inWidth == b.inWidth && a.outStride == b.outStride &&
         a.inStride == b.inStride;
}

// Values of padding after the intermediate row: the across rows read up to
// 8 values past a pixel's last tap, the down rows write up to 32 values.
constexpr size_t kMidPad = 40;

const ResampleKernels* KernelsAt(SimdLevel level) {
  switch (level) {
    case SimdLevel::kC:
      return ResampleKernelsC();
    case SimdLevel::kSSE2:
      return ResampleKernelsSSE2();
    case SimdLevel::kSSSE3:
      return ResampleKernelsSSSE3();
    case SimdLevel::kAVX2:
      return ResampleKernelsAVX2();
  }
  return nullptr;
}

// Walks down from the requested level to the first set that exists, passes SimdLevelRuns and fills
// this member. Each member is looked up on its own, so the down and across functions may come from
// different levels. The C set is the last resort and is used without a test, so it has to fill
// every member asked for.
template <typename Row>
Row Best(SimdLevel level, Row ResampleKernels::*member) {
  for (int l = static_cast<int>(level); l > 0; --l) {
    const SimdLevel candidate = static_cast<SimdLevel>(l);
    const ResampleKernels* k = KernelsAt(candidate);
    if (k && SimdLevelRuns(candidate) && k->*member) return k->*member;
  }
  return ResampleKernelsC()->*member;
}

}  // namespace

// The sums are made in 64 bits so that a large offset plus a large extent cannot wrap and pass. A
// plan accepted here also meets the preconditions of BuildResampleAxis on both axes.
bool ResamplePlanRuns(const ResizePlan& p) {
  return p.dstW > 0 && p.dstH > 0 && p.srcW > 0 && p.srcH > 0 && p.srcX >= 0 && p.srcY >= 0 &&
         int64_t{p.srcX} + p.srcW <= p.inWidth && int64_t{p.srcY} + p.srcH <= p.inHeight &&
         p.dstX >= 0 && p.dstY >= 0 && int64_t{p.dstY} + p.dstH <= p.outHeight &&
         p.inStride > 0 && p.outStride > 0;
}

bool ResampleTables::Prepare(ScaleMethod method, int32_t bytesPerPixel, const ResizePlan& plan,
                             SimdLevel level) {
  // Dropping the old tables first, and setting method_ only after the last allocation, means that
  // a failed Prepare leaves an object that Serves nothing.
  Release();
  if (!IsResampleMethod(method) || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
      !ResamplePlanRuns(plan)) {
    return false;
  }
  const ResampleKernel kernel = KernelOfMethod(method);
  if (!BuildResampleAxis(kernel, plan.srcX, plan.srcW, plan.dstW, plan.inWidth, columns_) ||
      !BuildResampleAxis(kernel, plan.srcY, plan.srcH, plan.dstH, plan.inHeight, rows_)) {
    Release();
    return false;
  }
  try {
    // The intermediate row begins at the lowest source column in use, so the column indices become
    // relative to it: with lowest 10, a first of 12 becomes 2. lowest and end stay absolute,
    // because Run still needs them to find the source bytes.
    for (int32_t& f : columns_.first) f -= columns_.lowest;
    // One pointer per possible tap of a row, so Run never has to allocate.
    rowPointers_.assign(static_cast<size_t>(rows_.stride), nullptr);
    const size_t span = static_cast<size_t>(columns_.end - columns_.lowest);
    // For a span of 100 columns, a stride of 6 and 4 bytes per pixel this is (100 + 6) * 4 + 40 =
    // 464 values.
    const size_t values =
        (span + static_cast<size_t>(columns_.stride)) * static_cast<size_t>(bytesPerPixel) +
        kMidPad;
    mid_.assign(values + 32, 0);  // 64 bytes of room to align the start
    const uintptr_t address = reinterpret_cast<uintptr_t>(mid_.data());
    // With address % 64 == 16 the offset is 48 bytes, or 24 values; the outer modulo turns 64 into
    // 0 for a start that is already aligned. The offset belongs to this allocation, so mid_ must
    // not be resized afterwards.
    midOffset_ = ((64 - address % 64) % 64) / sizeof(int16_t);
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  method_ = method;
  bytesPerPixel_ = bytesPerPixel;
  plan_ = plan;
  chosen_.down = Best(level, &ResampleKernels::down);
  chosen_.across24 = Best(level, &ResampleKernels::across24);
  chosen_.across32 = Best(level, &ResampleKernels::across32);
  return true;
}

void ResampleTables::Release() {
  method_ = -1;
  bytesPerPixel_ = 0;
  plan_ = ResizePlan{};
  chosen_ = ResampleKernels{};
  columns_ = ResampleAxis{};
  rows_ = ResampleAxis{};
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity, which
  // Bytes counts.
  std::vector<const uint8_t*>().swap(rowPointers_);
  std::vector<int16_t>().swap(mid_);
  midOffset_ = 0;
}

bool ResampleTables::Serves(ScaleMethod method, int32_t bytesPerPixel,
                            const ResizePlan& plan) const {
  // The sign test keeps a released object, whose method_ is -1, from matching a caller that passes
  // -1 with an empty plan.
  return method_ >= 0 && method == method_ && bytesPerPixel == bytesPerPixel_ &&
         SamePlan(plan, plan_);
}

// Needs a successful Prepare. Each destination row takes two steps: the down function combines its
// source rows into mid, then the across function turns mid into output pixels. Both rowPointers_
// and mid_ are overwritten for each row, so one object cannot serve two Run calls at the same
// time.
void ResampleTables::Run(const uint8_t* in, uint8_t* out, bool flip) {
  const ResizePlan& p = plan_;
  const int32_t bpp = bytesPerPixel_;
  int16_t* mid = mid_.data() + midOffset_;
  const ptrdiff_t columnByte = static_cast<ptrdiff_t>(columns_.lowest) * bpp;
  DownPass down;
  down.rows = rowPointers_.data();
  down.bytes = (columns_.end - columns_.lowest) * bpp;
  down.mid = mid;
  AcrossPass across;
  across.count = p.dstW;
  across.stride = columns_.stride;
  across.first = columns_.first.data();
  across.weights = columns_.weights.data();
  const ResampleAcrossFunction across32 = chosen_.across32, across24 = chosen_.across24;
  for (int32_t i = 0; i < p.dstH; ++i) {
    const int32_t first = rows_.first[static_cast<size_t>(i)];
    const int32_t taps = rows_.used[static_cast<size_t>(i)];
    for (int32_t k = 0; k < taps; ++k) {
      rowPointers_[static_cast<size_t>(k)] =
          in + static_cast<ptrdiff_t>(first + k) * p.inStride + columnByte;
    }
    down.weights = rows_.WeightsOf(i);
    down.taps = taps;
    chosen_.down(down);
    // With outHeight 100 and dstY 10, row 0 goes to output row 10, or to row 89 when flipped.
    const int32_t r = flip ? p.outHeight - 1 - (p.dstY + i) : p.dstY + i;
    uint8_t* dst = out + static_cast<ptrdiff_t>(r) * p.outStride + static_cast<ptrdiff_t>(p.dstX) * bpp;
    (bpp == 4 ? across32 : across24)(mid, dst, across);
  }
}

size_t ResampleTables::Bytes() const {
  return columns_.Bytes() + rows_.Bytes() + rowPointers_.capacity() * sizeof(const uint8_t*) +
         mid_.capacity() * sizeof(int16_t);
}

// Follows the vectors: 8 bytes per index for first and used, 2 per weight, then the row pointers
// and mid_. At 3 bytes per pixel the slack is 16 * 3 + 128 = 176 bytes, which covers the 2 * (40 +
// 32) = 144 that mid_ holds beyond span and stride.
size_t ResampleTables::BytesBound() const {
  if (method_ < 0) return 0;
  const ResampleKernel kernel = KernelOfMethod(method_);
  const size_t sx = static_cast<size_t>(ResampleTapBound(kernel, plan_.srcW, plan_.dstW));
  const size_t sy = static_cast<size_t>(ResampleTapBound(kernel, plan_.srcH, plan_.dstH));
  const size_t span = static_cast<size_t>(columns_.end - columns_.lowest);
  const size_t bpp = static_cast<size_t>(bytesPerPixel_);
  return static_cast<size_t>(plan_.dstW) * (8 + 2 * sx) +
         static_cast<size_t>(plan_.dstH) * (8 + 2 * sy) + sy * sizeof(void*) +
         2 * (span + sx + 8) * bpp + 128;
}

// Builds the tables for a single frame and drops them on return; a caller with many frames of one
// plan saves that work by keeping a ResampleTables. When Prepare refuses, the output stays
// untouched.
void ScaleResample(ScaleMethod method, int32_t bytesPerPixel, const uint8_t* in, uint8_t* out,
                   const ResizePlan& plan, bool flip) {
  if (!in || !out) return;
  ResampleTables tables;
  if (tables.Prepare(method, bytesPerPixel, plan, SimdLevel::kC)) tables.Run(in, out, flip);
}

}  // namespace corvantis
