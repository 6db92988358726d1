#include "core/frame_transform.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/fast/row_copy.h"
#include "core/frame_bounds.h"
#include "core/scale_bilinear.h"
#include "core/scale_nearest.h"

namespace corvantis {
namespace {

void CopyIdentity(const TransformState& state, const uint8_t* in, int32_t inSize,
                  uint8_t* out, int32_t outSize) {
  const ResizePlan& plan = state.plan;
  const int32_t rowBytes = std::min(plan.inStride, plan.outStride);
  if (rowBytes <= 0 || !CopyFitsBuffers(plan, inSize, outSize)) return;
  // The engine's copy: the bytes of CopyRows without the C runtime's copy.
  CopyRowsAt(state.simdLevel, in, plan.inStride, out, plan.outStride,
             static_cast<uint32_t>(rowBytes), plan.outHeight, state.stream.flip);
}

// Which of our own scalers the frames of the current settings run, if any.
TableScaler ScalerOf(const TransformState& state) {
  const ScaleSettings& s = state.settings;
  if (s.outWidth == state.stream.inWidth && s.outHeight == state.stream.inHeight) {
    return TableScaler::kNone;  // identity: rows are copied
  }
  if (s.resizeFlag == kResizeCrop || s.method == kMethodNearest) return TableScaler::kNearest;
  if (s.method == kMethodBilinear) return TableScaler::kBilinear;
  return TableScaler::kNone;
}

// One frame of prepared tables cut into bands, each with its scratch.
template <typename Tables, typename Scratch>
class TableBands final : public BandWork {
 public:
  TableBands(const Tables& tables, const uint8_t* in, uint8_t* out, bool flip, int32_t rows,
             int32_t bands, Scratch* scratches)
      : tables_(tables), in_(in), out_(out), flip_(flip), rows_(rows), bands_(bands),
        scratches_(scratches) {}
  void RunBand(int32_t band) override {
    tables_.RunRows(in_, out_, flip_, BandEdge(rows_, bands_, band),
                    BandEdge(rows_, bands_, band + 1), scratches_[band]);
  }

 private:
  const Tables& tables_;
  const uint8_t* in_;
  uint8_t* out_;
  bool flip_;
  int32_t rows_, bands_;
  Scratch* scratches_;
};

// Whether every output row lies apart from the others, so that bands at
// once write disjoint bytes. A hostile pitch shorter than the rows makes
// them overlap: each row then overwrites part of the one before, and only
// the order of one thread gives the bytes.
bool RowsApart(const ResizePlan& plan, int32_t touchedBytesPerPixel) {
  const int64_t rowEnd = (static_cast<int64_t>(plan.dstX) + plan.dstW) * touchedBytesPerPixel;
  return plan.outStride > 0 && plan.dstX >= 0 && rowEnd <= plan.outStride;
}

// The whole frame, on the pool when the preparation cut it into bands.
// `touched` is the bytes a row writes per pixel.
template <typename Tables, typename Scratch>
void RunTables(TransformState& state, Tables& tables, std::vector<Scratch>& scratches,
               const uint8_t* in, uint8_t* out, int32_t touched) {
  const int32_t bands = state.bands;
  if (bands > 1 && state.pool && scratches.size() == static_cast<size_t>(bands) &&
      RowsApart(state.plan, touched)) {
    TableBands<Tables, Scratch> work(tables, in, out, state.stream.flip, state.plan.dstH, bands,
                                     scratches.data());
    state.pool->Run(bands, work);
  } else {
    tables.Run(in, out, state.stream.flip);
  }
}

// One scratch per band for the tables just prepared; a frame that cannot
// have them all runs on one thread.
template <typename Tables, typename Scratch>
void PrepareBands(TransformState& state, const Tables& tables, std::vector<Scratch>& scratches) {
  const int32_t bands = state.bands;
  if (bands <= 1) return;
  try {
    scratches.resize(static_cast<size_t>(bands));
  } catch (const std::bad_alloc&) {
    state.bands = 1;
    return;
  }
  for (Scratch& scratch : scratches) {
    if (!tables.PrepareScratch(scratch)) {
      state.bands = 1;
      return;
    }
  }
}

// The prepared tables when they were built for this pass, else the
// reference scaler (same bytes).
void RunNearest(TransformState& state, const uint8_t* in, uint8_t* out) {
  const int32_t bpp = state.stream.bytesPerPixel;
  if (state.tables.Serves(TableScaler::kNearest, bpp, state.plan)) {
    RunTables(state, state.tables, state.rowScratches, in, out, bpp);
  } else {
    ScaleNearest(bpp, in, out, state.plan, state.stream.flip);
  }
}

void RunBilinear(TransformState& state, const uint8_t* in, uint8_t* out) {
  const int32_t bpp = state.stream.bytesPerPixel;
  if (state.tables.Serves(TableScaler::kBilinear, bpp, state.plan)) {
    RunTables(state, state.tables, state.rowScratches, in, out, bpp == 4 ? 4 : 3);
  } else {
    ScaleBilinear(bpp, in, out, state.plan, state.stream.flip);
  }
}

// The resampling filters have no reference that runs without tables: a
// frame whose stream changed since the preparation (a new output type keeps
// the plan but may change the pixel size) builds them once for what it
// runs, and the frames after it find them built.
void RunResample(TransformState& state, const uint8_t* in, int32_t inSize, uint8_t* out,
                 int32_t outSize) {
  const int32_t bpp = state.stream.bytesPerPixel;
  const ScaleMethod method = state.settings.method;
  if (!ScaleFitsBuffers(state.plan, bpp, inSize, outSize)) return;
  if (!state.resample.Serves(method, bpp, state.plan)) {
    if (!state.resample.Prepare(method, bpp, state.plan, state.simdLevel)) return;
    PrepareBands(state, state.resample, state.resampleScratches);
  }
  RunTables(state, state.resample, state.resampleScratches, in, out, bpp);
}

void RunScaler(TransformState& state, ImagingBackend& backend,
               const uint8_t* in, int32_t inSize, uint8_t* out, int32_t outSize) {
  const StreamValues& stream = state.stream;
  const ScaleMethod method = state.settings.method;
  if (IsGdiMethod(method)) {
    backend.GdiStretch(in, out, inSize, outSize, method == kMethodGdiHalftone);
    return;
  }
  if (IsGdipMethod(method)) {
    backend.GdipDraw(in, out, inSize, outSize);
    return;
  }
  if (method == kMethodNearest) {
    if (ScaleFitsBuffers(state.plan, stream.bytesPerPixel, inSize, outSize)) {
      RunNearest(state, in, out);
    }
  } else if (method == kMethodBilinear) {
    // Every pixel size but 4 takes the three-byte path, so that is what the
    // buffers must hold.
    const int32_t touched = stream.bytesPerPixel == 4 ? 4 : 3;
    if (ScaleFitsBuffers(state.plan, touched, inSize, outSize)) {
      RunBilinear(state, in, out);
    }
  } else if (IsResampleMethod(method)) {
    RunResample(state, in, inSize, out, outSize);
  }
  // Any other code has no scaler and no resources: the frame stays cleared.
}

void CopyProperties(FrameSample& in, FrameSample& out) {
  int64_t start = 0, stop = 0, mediaStart = 0, mediaStop = 0;
  const bool hasTime = in.GetTime(&start, &stop);
  const bool hasMediaTime = in.GetMediaTime(&mediaStart, &mediaStop);
  if (hasTime) out.SetTime(start, stop);
  if (hasMediaTime) out.SetMediaTime(mediaStart, mediaStop);
  out.SetSyncPoint(in.IsSyncPoint());
  out.SetPreroll(in.IsPreroll());
  out.SetDiscontinuity(false);
}

}  // namespace

void PrepareResize(TransformState& state, ImagingBackend& backend) {
  backend.ReleaseBitmaps();
  const ScaleMethod method = state.settings.method;
  if (IsGdipMethod(method)) {
    backend.CreateGdipBitmaps();
  } else if (IsGdiMethod(method)) {
    backend.CreateGdiBitmaps();
  }
  const ScaleSettings& s = state.settings;
  const StreamValues& v = state.stream;
  state.plan = ComputeResizePlan(v.inWidth, v.inHeight, v.inBitCount, v.inBiWidth,
                                 s.outWidth, s.outHeight, v.outStride, s.resizeFlag);
  // The band count of the new plan; the scratches of the last preparation
  // are reused where they are large enough.
  state.bands = state.pool ? BandCount(state.plan.dstW, state.plan.dstH, state.processors,
                                       state.forcedBands)
                           : 1;
  const bool resamples = IsResampleMethod(method) && s.resizeFlag != kResizeCrop &&
                         !(s.outWidth == v.inWidth && s.outHeight == v.inHeight);
  if (resamples) {
    // A plan the filters do not serve leaves the tables empty and the frames
    // as cleared.
    if (state.resample.Prepare(method, v.bytesPerPixel, state.plan, state.simdLevel)) {
      PrepareBands(state, state.resample, state.resampleScratches);
    }
  } else {
    state.resample.Release();
  }
  const TableScaler scaler = ScalerOf(state);
  if (scaler == TableScaler::kNone) {
    state.tables.Release();
  } else {
    // A plan the tables do not serve leaves them empty; the frames then run
    // the reference scaler.
    if (state.tables.Prepare(scaler, v.bytesPerPixel, state.plan, state.simdLevel)) {
      PrepareBands(state, state.tables, state.rowScratches);
    }
  }
}

void Transform(TransformState& state, ImagingBackend& backend, FrameSample& in,
               FrameSample& out) {
  const uint8_t* inBuffer = in.GetPointer();
  uint8_t* outBuffer = out.GetPointer();
  int32_t inSize = in.GetSize();
  int32_t outSize = out.GetSize();
  if (!inBuffer || inSize < 0) inSize = 0;
  if (!outBuffer || outSize < 0) outSize = 0;

  if (state.prepareNeeded) {
    PrepareResize(state, backend);
    if (outSize > 0) std::memset(outBuffer, 0, static_cast<size_t>(outSize));
    state.prepareNeeded = false;
  }

  if (inBuffer && outBuffer) {
    const ScaleSettings& s = state.settings;
    if (s.outWidth == state.stream.inWidth && s.outHeight == state.stream.inHeight) {
      CopyIdentity(state, inBuffer, inSize, outBuffer, outSize);
    } else if (s.resizeFlag == kResizeCrop) {
      if (ScaleFitsBuffers(state.plan, state.stream.bytesPerPixel, inSize, outSize)) {
        RunNearest(state, inBuffer, outBuffer);
      }
    } else {
      RunScaler(state, backend, inBuffer, inSize, outBuffer, outSize);
    }
  }

  CopyProperties(in, out);
}

}  // namespace corvantis
