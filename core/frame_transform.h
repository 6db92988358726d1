// The per-frame transform: prepare when something changed, then one pass of
// one scaler (or a row copy), then the sample properties.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/fast/resample_tables.h"
#include "core/fast/scale_tables.h"
#include "core/frame_bands.h"
#include "core/frame_sample.h"
#include "core/imaging_backend.h"
#include "core/resize_plan.h"
#include "core/scale_method.h"

namespace corvantis {

// What the host sets through the control interfaces.
struct ScaleSettings {
  int32_t outWidth = 300;
  int32_t outHeight = 200;
  int32_t resizeFlag = kResizeCrop;
  ScaleMethod method = kMethodNearest;
};

// What media type negotiation derives for the current stream. The filter
// reads them out of its media types in one place (filter/stream_values.h);
// each negotiation callback records the ones it owns.
struct StreamValues {
  int32_t inWidth = 0;      // of the input type CheckInputType accepted
  int32_t inHeight = 0;
  uint16_t inBitCount = 0;  // header of the connected input type, read at each preparation
  int32_t inBiWidth = 0;
  // biBitCount >> 3 of a video header: of the stored output type when
  // UpdateOutputType rewrites it, of the connected input type when
  // DecideBufferSize sizes the buffers, whichever ran last. The two agree
  // unless a host has stored an output type of another pixel size.
  int32_t bytesPerPixel = 0;
  int32_t outStride = 0;    // (biBitCount >> 3) * biWidth of the output type CheckTransform accepted
  bool flip = false;        // that type is top-down (negative biHeight)
};

struct TransformState {
  ScaleSettings settings;
  StreamValues stream;
  bool prepareNeeded = true;
  ResizePlan plan{};
  // Built beside the plan for the scaler the frames will run; the rows are
  // those of simdLevel (or of the best level below it that serves the plan).
  ScaleTables tables;
  // Built instead for the resampling methods (12 to 14).
  ResampleTables resample;
  SimdLevel simdLevel = DetectSimdLevel();

  // Bands of methods 10 to 14 (and the crop's nearest rows). The host of
  // the transform sets the pool (null: every frame on the calling thread),
  // the processors it may use and the forced count (0: automatic) before a
  // preparation; the preparation decides `bands` and sizes one scratch per
  // band, so a frame allocates nothing. The pool's threads read only the
  // prepared tables and the frame's buffers.
  BandPool* pool = nullptr;
  int32_t processors = 1;
  int32_t forcedBands = 0;
  int32_t bands = 1;
  std::vector<RowScratch> rowScratches;
  std::vector<ResampleScratch> resampleScratches;
};

// Releases every back-end resource, makes those of the current method,
// computes the plan and builds the tables of the scaler that the frames
// will run. The caller holds the settings lock.
void PrepareResize(TransformState& state, ImagingBackend& backend);

// Fills the output sample from the input sample. The caller holds the
// settings lock for the whole call. A pass that would leave either buffer is
// not run: the output then holds what the last preparation cleared.
void Transform(TransformState& state, ImagingBackend& backend, FrameSample& in,
               FrameSample& out);

}  // namespace corvantis
