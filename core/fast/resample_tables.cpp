// Builds the resampling tables of one plan, chooses their rows and runs a
// frame through them.
#include "core/fast/resample_tables.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace corvantis {
namespace {

// A field added to ResizePlan that affects the result must be compared here too, or Serves would
// accept tables prepared for a different plan.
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

// May return null for a level the build has no rows for, so callers test the result.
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

template <typename Row>
Row Best(SimdLevel level, Row ResampleKernels::*member) {
  // The search runs separately for each member, so the chosen rows may come from different levels,
  // such as an AVX2 down row beside an SSSE3 across row. The reference member is returned even
  // when it is null, which is how downNarrow and the box rows can stay unset.
  for (int l = static_cast<int>(level); l > 0; --l) {
    const SimdLevel candidate = static_cast<SimdLevel>(l);
    const ResampleKernels* k = KernelsAt(candidate);
    if (k && SimdLevelRuns(candidate) && k->*member) return k->*member;
  }
  return ResampleKernelsC()->*member;
}

// What Run does with a destination row.
enum RowKind : uint8_t {
  kComputeRow = 0,
  kRepeatRow = 1,  // its taps and weights are the previous row's
  kNarrowRow = 2,  // NarrowDownRow holds: chosen().downNarrow computes it
};

// Whether the across row chosen at `level` is that of a set which reads the
// paired weights.
bool AcrossTakesPairs(SimdLevel level, ResampleAcrossFunction across) {
  // Best does not report which level a row came from, so the set is found again by comparing
  // function pointers. A reference row matches none of them and reads the plain weights.
  for (int l = static_cast<int>(level); l > 0; --l) {
    const ResampleKernels* k = KernelsAt(static_cast<SimdLevel>(l));
    if (k && (k->across24 == across || k->across32 == across)) return k->pairedWeights;
  }
  return false;
}

// Every index takes source indices 2j and 2j + 1 past the first one's, with
// weights of 1/2 each: an exact 2:1 area axis.
bool ExactPairs(const ResampleAxis& a) {
  constexpr int16_t half = kResampleWeightOne / 2;
  for (int32_t j = 0; j < a.count; ++j) {
    const int16_t* w = a.WeightsOf(j);
    // Starts are compared relative to first[0], so the test gives the same answer after Prepare
    // has rebased the columns. With first[0] = 3, the next indices must start at 5, 7 and so on.
    if (a.used[static_cast<size_t>(j)] != 2 || w[0] != half || w[1] != half ||
        a.first[static_cast<size_t>(j)] != a.first[0] + 2 * j) {
      return false;
    }
  }
  return true;
}

// Puts w[0] in the low half and w[1] in the high half. Weights -1 and 2 give 0x0002FFFF; without
// the uint16_t casts the sign bits of w[0] would spill over w[1].
int32_t PairOf(const int16_t* w) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(w[0])) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(w[1])) << 16));
}

}  // namespace

bool ResamplePlanRuns(const ResizePlan& p) {
  // An empty source extent (a fill that cuts to less than one column or
  // row) is served: every centre then sits at its offset, inside the frame.
  return p.dstW > 0 && p.dstH > 0 && p.srcW >= 0 && p.srcH >= 0 && p.srcX >= 0 && p.srcY >= 0 &&
         p.srcX < p.inWidth && p.srcY < p.inHeight &&
         int64_t{p.srcX} + p.srcW <= p.inWidth && int64_t{p.srcY} + p.srcH <= p.inHeight &&
         p.dstX >= 0 && p.dstY >= 0 && int64_t{p.dstY} + p.dstH <= p.outHeight &&
         p.inStride > 0 && p.outStride > 0;
}

// Works in double, so huge extents give a large bound instead of an integer overflow.
bool ResamplePlanFitsBudget(ScaleMethod method, int32_t bytesPerPixel, const ResizePlan& p) {
  if (!IsResampleMethod(method)) return false;
  const ResampleKernel kernel = KernelOfMethod(method);
  const double sx = ResampleTapBound(kernel, p.srcW, p.dstW);
  const double sy = ResampleTapBound(kernel, p.srcH, p.dstH);
  // The 4 bytes per column tap cover the int16 weight and its share of the int32 pairs, 2 bytes
  // each. The 9 bytes per row include the one-byte row kind, and the last constant covers the
  // padding.
  const double bound = double(p.dstW) * (8 + 4 * sx) + double(p.dstH) * (9 + 2 * sy) +
                       sy * sizeof(void*) + 2 * (double(p.inWidth) + sx + 8) * bytesPerPixel + 192;
  return bound <= kResampleTableBudget;
}

// Checks the plan, builds both axes, sizes the buffers, then picks the rows. Every failure leaves
// the object released, so Serves answers false; Run may be called only after this has returned
// true.
bool ResampleTables::Prepare(ScaleMethod method, int32_t bytesPerPixel, const ResizePlan& plan,
                             SimdLevel level) {
  Release();
  // The budget is tested before the axes are built, so an oversized plan is refused before its
  // tables are allocated.
  if (!IsResampleMethod(method) || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
      !ResamplePlanRuns(plan) || !ResamplePlanFitsBudget(method, bytesPerPixel, plan)) {
    return false;
  }
  const ResampleKernel kernel = KernelOfMethod(method);
  if (!BuildResampleAxis(kernel, plan.srcX, plan.srcW, plan.dstW, plan.inWidth, columns_) ||
      !BuildResampleAxis(kernel, plan.srcY, plan.srcH, plan.dstH, plan.inHeight, rows_)) {
    Release();
    return false;
  }
  try {
    // The intermediate row starts at the lowest source column used, so the column starts are made
    // relative to it. With lowest = 100, a pixel starting at column 103 reads from mid pixel 3;
    // Run adds the 100 back through columnByte.
    for (int32_t& f : columns_.first) f -= columns_.lowest;
    // Sized for the longest row of taps, so Run needs no allocation.
    rowPointers_.assign(static_cast<size_t>(rows_.stride), nullptr);
    const size_t span = static_cast<size_t>(columns_.end - columns_.lowest);
    // One stride of pixels beyond the span, because an across row reads a full stride even when
    // its first tap is near the end.
    const size_t values =
        (span + static_cast<size_t>(columns_.stride)) * static_cast<size_t>(bytesPerPixel) +
        kMidPad;
    mid_.assign(values + 32, 0);  // 64 bytes of room to align the start
    const uintptr_t address = reinterpret_cast<uintptr_t>(mid_.data());
    // An address 16 bytes past a 64-byte boundary needs 48 more bytes, which is 24 values. The
    // outer remainder turns the 64 of an already aligned address into 0, so the offset is at most
    // 31 and stays within the extra 32 values.
    midOffset_ = ((64 - address % 64) % 64) / sizeof(int16_t);
  } catch (const std::exception&) {
    Release();
    return false;
  }
  method_ = method;
  bytesPerPixel_ = bytesPerPixel;
  plan_ = plan;
  chosen_.down = Best(level, &ResampleKernels::down);
  chosen_.downNarrow = Best(level, &ResampleKernels::downNarrow);
  chosen_.across24 = Best(level, &ResampleKernels::across24);
  chosen_.across32 = Best(level, &ResampleKernels::across32);
  chosen_.box24 = Best(level, &ResampleKernels::box24);
  chosen_.box32 = Best(level, &ResampleKernels::box32);
  // Only the across row for this pixel size will run, so it alone decides whether the pairs are
  // built.
  const ResampleAcrossFunction across = bytesPerPixel == 4 ? chosen_.across32 : chosen_.across24;
  chosen_.pairedWeights = AcrossTakesPairs(level, across);
  try {
    if (chosen_.pairedWeights) BuildPairs();
    // The reference computes every row; the fast levels copy a row whose
    // taps and weights are the previous row's.
    rowKinds_.assign(static_cast<size_t>(rows_.count), kComputeRow);
    // Has to follow the choice of rows, because it marks narrow rows only when chosen_.downNarrow
    // is set.
    if (level != SimdLevel::kC) BuildRowKinds();
  } catch (const std::exception&) {
    Release();
    return false;
  }
  // The box row replaces both passes for the whole frame, so every column and every row must be an
  // exact pair. If no level offers a box row, box_ stays null and the two passes run.
  if (method == kMethodArea && ExactPairs(columns_) && ExactPairs(rows_)) {
    box_ = bytesPerPixel == 4 ? chosen_.box32 : chosen_.box24;
  }
  return true;
}

void ResampleTables::BuildPairs() {
  const size_t stride = static_cast<size_t>(columns_.stride);
  const size_t pairCount = static_cast<size_t>(columns_.count / 2);
  // The 8 extra int32 values are the 32 bytes of padding that the paired rows may read.
  pairs_.assign(pairCount * stride + 8, 0);
  for (size_t p = 0; p < pairCount; ++p) {
    const int16_t* w0 = columns_.WeightsOf(static_cast<int32_t>(2 * p));
    const int16_t* w1 = columns_.WeightsOf(static_cast<int32_t>(2 * p + 1));
    // For a stride of 4, the pair of pixels 0 and 1 is stored as w0[0..1], w1[0..1], w0[2..3],
    // w1[2..3], which is 4 int32 values. With an odd count the last pixel has no entry here, and
    // its weights are found only in columns_.
    for (size_t k = 0; k < stride; k += 2) {
      pairs_[p * stride + k] = PairOf(w0 + k);
      pairs_[p * stride + k + 1] = PairOf(w1 + k);
    }
  }
}

void ResampleTables::BuildRowKinds() {
  const size_t stride = static_cast<size_t>(rows_.stride);
  for (int32_t i = 0; i < rows_.count; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Row 0 is never a repeat, so Run has set its previous pointer before the first copy. Repeats
    // are tested before narrow rows, since copying finished bytes skips both passes.
    if (i > 0 && rows_.first[k] == rows_.first[k - 1] && rows_.used[k] == rows_.used[k - 1] &&
        std::equal(rows_.WeightsOf(i), rows_.WeightsOf(i) + stride, rows_.WeightsOf(i - 1))) {
      rowKinds_[k] = kRepeatRow;
    } else if (chosen_.downNarrow && NarrowDownRow(rows_.WeightsOf(i), rows_.used[k])) {
      rowKinds_[k] = kNarrowRow;
    }
  }
}

// Returns the object to its unprepared state. Swapping with an empty vector gives the memory back,
// which clear() would not do, and the method of -1 makes Serves false and BytesBound zero.
void ResampleTables::Release() {
  method_ = -1;
  bytesPerPixel_ = 0;
  plan_ = ResizePlan{};
  chosen_ = ResampleKernels{};
  columns_ = ResampleAxis{};
  rows_ = ResampleAxis{};
  std::vector<const uint8_t*>().swap(rowPointers_);
  std::vector<int32_t>().swap(pairs_);
  std::vector<uint8_t>().swap(rowKinds_);
  box_ = nullptr;
  std::vector<int16_t>().swap(mid_);
  midOffset_ = 0;
}

bool ResampleTables::Serves(ScaleMethod method, int32_t bytesPerPixel,
                            const ResizePlan& plan) const {
  return method_ >= 0 && method == method_ && bytesPerPixel == bytesPerPixel_ &&
         SamePlan(plan, plan_);
}

// Produces each destination row in one of three ways: a copy of the previous row, a box row
// straight from the source, or a down pass into mid followed by an across pass. It writes to mid_
// and rowPointers_, so one object must not run on two threads at once.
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
  across.pairs = pairs_.empty() ? nullptr : pairs_.data();
  const ResampleAcrossFunction across32 = chosen_.across32, across24 = chosen_.across24;
  const size_t rowBytes = static_cast<size_t>(p.dstW) * static_cast<size_t>(bpp);
  uint8_t* previous = nullptr;
  for (int32_t i = 0; i < p.dstH; ++i) {
    // The flip mirrors the whole output, not just the destination rectangle: with outHeight 100
    // and dstY 10, the first row goes to row 89.
    const int32_t r = flip ? p.outHeight - 1 - (p.dstY + i) : p.dstY + i;
    uint8_t* dst = out + static_cast<ptrdiff_t>(r) * p.outStride + static_cast<ptrdiff_t>(p.dstX) * bpp;
    const uint8_t kind = rowKinds_[static_cast<size_t>(i)];
    if (kind == kRepeatRow) {
      // The same taps and weights as the row before: the same bytes (rows
      // of a hostile pitch may overlap).
      std::memmove(dst, previous, rowBytes);
      previous = dst;
      continue;
    }
    previous = dst;
    if (box_) {
      BoxPass box;
      // Adding columnByte and the rebased first[0] gives back the original source column of the
      // first pixel. ExactPairs has shown that each row uses two taps, so the second source row is
      // simply the next one.
      box.row0 = in + static_cast<ptrdiff_t>(rows_.first[static_cast<size_t>(i)]) * p.inStride +
                 columnByte + static_cast<ptrdiff_t>(columns_.first[0]) * bpp;
      box.row1 = box.row0 + p.inStride;
      box.dst = dst;
      box.count = p.dstW;
      // Runs to the end of the frame's row and not just of the block, so a box row may load past
      // its last pixel. With inWidth 640, a start at column 100 and 4 bytes per pixel, that is
      // 2160 bytes.
      box.sourceBytes = (p.inWidth - columns_.lowest - columns_.first[0]) * bpp;
      box_(box);
      continue;
    }
    const int32_t first = rows_.first[static_cast<size_t>(i)];
    const int32_t taps = rows_.used[static_cast<size_t>(i)];
    // Entries past the used taps may still point at rows of an earlier pass, so a down row must go
    // by taps and not by the stride.
    for (int32_t k = 0; k < taps; ++k) {
      rowPointers_[static_cast<size_t>(k)] =
          in + static_cast<ptrdiff_t>(first + k) * p.inStride + columnByte;
    }
    // The down pass must finish first: it fills mid, which the across pass then reads, and the
    // next row overwrites it.
    down.weights = rows_.WeightsOf(i);
    down.taps = taps;
    (kind == kNarrowRow ? chosen_.downNarrow : chosen_.down)(down);
    (bpp == 4 ? across32 : across24)(mid, dst, across);
  }
}

// A narrow row that repeats the one before it is marked as a repeat and not counted here.
int32_t ResampleTables::narrowRows() const {
  return static_cast<int32_t>(std::count(rowKinds_.begin(), rowKinds_.end(), kNarrowRow));
}

// Adds up capacities, not sizes, to report the memory actually held.
size_t ResampleTables::Bytes() const {
  return columns_.Bytes() + rows_.Bytes() + rowPointers_.capacity() * sizeof(const uint8_t*) +
         mid_.capacity() * sizeof(int16_t) + pairs_.capacity() * sizeof(int32_t) +
         rowKinds_.capacity();
}

// Follows the formula of ResamplePlanFitsBudget, but with the span of columns really read in place
// of the whole input width. An unprepared object returns early, before its method of -1 reaches
// KernelOfMethod.
size_t ResampleTables::BytesBound() const {
  if (method_ < 0) return 0;
  const ResampleKernel kernel = KernelOfMethod(method_);
  const size_t sx = static_cast<size_t>(ResampleTapBound(kernel, plan_.srcW, plan_.dstW));
  const size_t sy = static_cast<size_t>(ResampleTapBound(kernel, plan_.srcH, plan_.dstH));
  const size_t span = static_cast<size_t>(columns_.end - columns_.lowest);
  const size_t bpp = static_cast<size_t>(bytesPerPixel_);
  return static_cast<size_t>(plan_.dstW) * (8 + 4 * sx) +
         static_cast<size_t>(plan_.dstH) * (9 + 2 * sy) + sy * sizeof(void*) +
         2 * (span + sx + 8) * bpp + 192;
}

// Builds reference tables for a single frame and drops them afterwards, so repeated frames of one
// plan are cheaper through a kept ResampleTables. When the plan is refused, out is left untouched
// and the caller gets no signal.
void ScaleResample(ScaleMethod method, int32_t bytesPerPixel, const uint8_t* in, uint8_t* out,
                   const ResizePlan& plan, bool flip) {
  if (!in || !out) return;
  ResampleTables tables;
  if (tables.Prepare(method, bytesPerPixel, plan, SimdLevel::kC)) tables.Run(in, out, flip);
}

}  // namespace corvantis
