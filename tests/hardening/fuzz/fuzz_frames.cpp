// The buffer cases of a fuzz session: DecideBufferSize with a guarded
// allocator that grants what it is told, and frames through Transform in
// guarded samples, each compared with the core's frame byte for byte.
#include "tests/hardening/fuzz/fuzz_session.h"

#include <gtest/gtest.h>

#include "framework/platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/hardening/fuzz/fault_report.h"
#include "tests/hardening/fuzz/fuzz_text.h"
#include "tests/hardening/fuzz/lying_sample.h"

namespace corvantis::testing {
namespace {

// Sample buffers the fuzz hands out: up to 2 MiB, now and then 16 MiB.
constexpr int64_t kSampleBytes = 1 << 21;
// SampleBytes picks this cap about once in 64 calls.
constexpr int64_t kLargeSampleBytes = 1 << 24;

// The platform back-ends make bitmaps of the whole frames and draw every
// pixel of them; larger frames cost time and find nothing more, so they
// run with our own scalers only.
constexpr int64_t kPlatformPixels = 1 << 14;
// Bounds each side apart from the area: a frame of 8192 x 1 is within the pixel limit but is
// refused by this one.
constexpr int64_t kPlatformDimension = 1 << 12;
// Our own scalers' tables hold one entry per output column and row.
constexpr int64_t kTableDimension = 1 << 22;

// The first of bytes from..size - 1 where the two differ, or size.
size_t FirstDifference(const std::vector<BYTE>& a, const BYTE* b, size_t size, size_t from = 0) {
  for (size_t i = from; i < size; ++i) {
    if (a[i] != b[i]) return i;
  }
  return size;
}

}  // namespace

// Sets up an allocator that may already be committed or grant more or less than asked, predicts
// the outcome with the model and then makes the real call. Afterwards the request structure shows
// what the filter wrote into it: count and size when it got as far as asking, alignment and prefix
// untouched in every case.
void FuzzSession::DecideBufferSize() {
  const int mode = random_.Below(2);
  GuardedAllocator* allocator = decide_[mode];
  const LONG adjustBuffers = random_.Percent(80) ? 0 : random_.Between(-2, 1);
  // The repeated zeros are weights: six picks in ten leave the granted size alone.
  const LONG bytesAdjustments[] = {0, 0, 0, 0, 0, 0, -1, 1, -1000, 4096};
  const LONG adjustBytes = random_.Pick(bytesAdjustments);
  allocator->SetGrantAdjustment(adjustBuffers, adjustBytes);
  EXPECT_HR(allocator->Decommit(), S_OK);
  const bool committed = random_.OneIn(10);
  // SetProperties must succeed before Commit can, so the setup runs with a plain grant. The drawn
  // adjustment is restored afterwards for the filter's own call.
  if (committed) {
    ALLOCATOR_PROPERTIES small = {1, 16, 1, 0}, granted = {};
    allocator->SetGrantAdjustment(0, 0);
    EXPECT_HR(allocator->SetProperties(&small, &granted), S_OK);
    EXPECT_HR(allocator->Commit(), S_OK);
    allocator->SetGrantAdjustment(adjustBuffers, adjustBytes);
  }
  // Zero, negative and non-power-of-two alignments are mixed in with ordinary ones; the repeated 1
  // keeps most requests plain.
  const LONG aligns[] = {1, 1, 1, 1, 2, 4, 16, 4096, 0, 3, -4, 131072};
  const LONG prefixes[] = {0, 0, 0, 0, 8, 13, -1};
  ALLOCATOR_PROPERTIES request = {random_.Between(-1, 4), random_.AnyInt32(), random_.Pick(aligns),
                                  random_.Pick(prefixes)};
  const ALLOCATOR_PROPERTIES callerRequest = request;
  DescribeCase("guard %s, cbAlign %ld, cbPrefix %ld, committed %d, grant %+ld buffers %+ld bytes",
               mode == 0 ? "after" : "before", static_cast<long>(request.cbAlign),
               static_cast<long>(request.cbPrefix), committed ? 1 : 0,
               static_cast<long>(adjustBuffers), static_cast<long>(adjustBytes));

  LONG bytes = 0;
  // The model answers before the filter runs, and its answer splits the case: a failure means the
  // allocator should not be asked at all.
  HRESULT expected = model_.DecideBufferSizeRequest(&bytes);
  const bool asks = expected == S_OK;
  if (asks) {
    ALLOCATOR_PROPERTIES asked = callerRequest;
    asked.cBuffers = 1;
    asked.cbBuffer = bytes;
    ALLOCATOR_PROPERTIES granted = {};
    if (committed) {
      expected = VFW_E_ALREADY_COMMITTED;
    } else {
      // The allocator's own granting rule is asked for its answer to the same request, so the
      // expectation follows bad alignments, prefixes and adjustments without repeating that rule
      // here.
      expected = GuardedAllocator::Grant(allocator->mode(), asked, adjustBuffers, adjustBytes, &granted);
      // Fewer or smaller buffers than asked are refused.
      if (SUCCEEDED(expected) && (granted.cBuffers < 1 || granted.cbBuffer < bytes)) expected = E_FAIL;
    }
  }
  const HRESULT hr = filter_->DecideBufferSize(allocator, &request);
  EXPECT_HR(hr, expected);
  Refused(hr);
  // The count and size are expected in the request even when the allocator then refused or granted
  // too little, because they are filled in before it is asked.
  if (asks) {
    EXPECT_EQ(request.cBuffers, 1) << Where();
    EXPECT_EQ(request.cbBuffer, bytes) << Where();
  } else {
    EXPECT_EQ(request.cBuffers, callerRequest.cBuffers) << Where();
    EXPECT_EQ(request.cbBuffer, callerRequest.cbBuffer) << Where();
  }
  EXPECT_EQ(request.cbAlign, callerRequest.cbAlign) << "cbAlign is the caller's" << Where();
  EXPECT_EQ(request.cbPrefix, callerRequest.cbPrefix) << "cbPrefix is the caller's" << Where();
  // The allocators are reused, so the adjustment and the commitment must not leak into a later
  // case.
  allocator->SetGrantAdjustment(0, 0);
  EXPECT_HR(allocator->Decommit(), S_OK);
}

// Judges the input size, the output size and the connected type's size, as these can differ after
// later type checks. The platform limits apply by method alone, so a frame that would end up as a
// plain copy is held to them too.
bool FuzzSession::FrameTooCostly() {
  const TransformState& core = model_.Core();
  // Widening first keeps the absolute value of the smallest 32-bit integer representable.
  const int64_t inW = std::llabs(int64_t{core.stream.inWidth});
  const int64_t inH = std::llabs(int64_t{core.stream.inHeight});
  const int64_t outW = core.settings.outWidth, outH = core.settings.outHeight;
  int64_t connectedW = 0, connectedH = 0;
  if (model_.Connected()) {
    const std::vector<BYTE>& block = model_.ConnectedType().format;
    BITMAPINFOHEADER header;
    // No length test is needed: the model connects only types whose block holds a whole
    // VIDEOINFOHEADER.
    std::memcpy(&header, block.data() + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof header);
    connectedW = std::llabs(int64_t{header.biWidth});
    connectedH = std::llabs(int64_t{header.biHeight});
  }
  const int64_t largest = std::max({inW, inH, outW, outH, connectedW, connectedH});
  const int method = core.settings.method;
  if (method >= 0 && method <= 9) {
    // An area of 128 x 128 is exactly 16384 pixels and passes; 129 x 128 does not.
    if (inW * inH > kPlatformPixels || outW * outH > kPlatformPixels ||
        connectedW * connectedH > kPlatformPixels || largest > kPlatformDimension) {
      return true;
    }
  }
  // About one oversized frame in 16 is let through, so very large tables still get some runs.
  return largest > kTableDimension && !random_.OneIn(16);
}

// Turns the size a frame should need into a buffer size around it. A nominal size that is not
// positive or is above the cap cannot be met, so a small or empty buffer is used instead.
LONG FuzzSession::SampleBytes(int64_t nominal) {
  const int64_t cap = random_.OneIn(64) ? kLargeSampleBytes : kSampleBytes;
  if (nominal <= 0 || nominal > cap) {
    return random_.OneIn(4) ? 0 : random_.Between(1, 4096);
  }
  const LONG n = static_cast<LONG>(nominal);
  // Of 100 picks, 50 give the exact size, 10 one byte less, 15 up to 64 bytes more, 10 any shorter
  // size, 3 an empty buffer and 12 up to 4096 bytes more. The exact and one-short sizes probe the
  // boundary of the bounds tests.
  const uint32_t pick = random_.Below(100);
  if (pick < 50) return n;
  if (pick < 60) return n - 1;
  if (pick < 75) return static_cast<LONG>(std::min<int64_t>(cap, int64_t{n} + random_.Between(1, 64)));
  if (pick < 85) return random_.Between(0, n - 1);
  if (pick < 88) return 0;
  return static_cast<LONG>(std::min<int64_t>(cap, int64_t{n} + random_.Between(1, 4096)));
}

// Reconfigures the allocator for one buffer and returns the sample, which the caller must release.
// Alignments are powers of two from 1 to 64, so the requests are valid ones, unlike those in
// DecideBufferSize.
IMediaSample* FuzzSession::TakeSample(GuardedAllocator* allocator, LONG bytes) {
  const LONG align = random_.Percent(85) ? 1 : LONG{1} << random_.Below(7);
  const LONG prefix = random_.Percent(85) ? 0 : random_.Between(1, 64);
  ALLOCATOR_PROPERTIES request = {1, bytes, align, prefix}, granted = {};
  // Properties cannot change while the allocator is committed, so the order is decommit, set,
  // commit, get.
  EXPECT_HR(allocator->Decommit(), S_OK);
  EXPECT_HR(allocator->SetProperties(&request, &granted), S_OK);
  EXPECT_HR(allocator->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  // With the no-wait flag a buffer that is still out gives a failure instead of a hang.
  EXPECT_HR(allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  return sample;
}

// Runs one frame twice, through the filter into guarded samples and through the model into plain
// vectors, then compares pixels, input and sample marks. Both sides start from identical bytes and
// the same claims about the buffers, so a difference comes from the processing.
void FuzzSession::Frame() {
  const int inMode = random_.Below(2), outMode = random_.Below(2);
  IMediaSample* in = TakeSample(in_[inMode], SampleBytes(model_.NominalInputBytes()));
  IMediaSample* out = TakeSample(out_[outMode], SampleBytes(model_.NominalOutputBytes()));
  if (!in || !out) {
    ADD_FAILURE() << "no guarded sample" << Where();
    if (in) in->Release();
    if (out) out->Release();
    return;
  }
  BYTE* inData = nullptr;
  BYTE* outData = nullptr;
  in->GetPointer(&inData);
  out->GetPointer(&outData);
  const LONG inSize = in->GetSize(), outSize = out->GetSize();

  // A pattern no two frames share; the output starts as one non-zero byte.
  uint32_t word = random_.Next() | 1;
  for (LONG i = 0; i < inSize; ++i) {
    word = word * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after very short
    // periods.
    inData[i] = static_cast<BYTE>(word >> 24);
  }
  // Excluding zero keeps a byte the filter left alone apart from one a preparation cleared.
  const BYTE fill = static_cast<BYTE>(random_.Between(1, 255));
  if (outSize > 0) std::memset(outData, fill, static_cast<size_t>(outSize));
  // Copied before the filter runs: the copy feeds the model and later shows whether the filter
  // wrote to its input.
  std::vector<BYTE> input(inData, inData + inSize);
  std::vector<BYTE> expected(static_cast<size_t>(outSize), fill);

  // The marks of the input, and what the framework gave the output sample.
  const uint32_t timing = random_.Below(3);
  REFERENCE_TIME start = int64_t{random_.AnyInt32()} * 1000;
  // The stop may lie up to 5 units before the start, so a reversed time must be carried over as it
  // is.
  REFERENCE_TIME stop = start + random_.Between(-5, 400000);
  if (timing == 1) in->SetTime(&start, nullptr);
  if (timing == 2) in->SetTime(&start, &stop);
  const bool mediaTimed = random_.OneIn(3);
  LONGLONG mediaStart = random_.AnyInt32(), mediaStop = mediaStart + random_.Between(0, 99);
  if (mediaTimed) in->SetMediaTime(&mediaStart, &mediaStop);
  const bool sync = random_.OneIn(2), preroll = random_.OneIn(4);
  in->SetSyncPoint(sync);
  in->SetPreroll(preroll);
  in->SetDiscontinuity(random_.OneIn(3));
  // Times already on the output show whether the filter keeps them when the input has none.
  const bool preset = random_.OneIn(2);
  REFERENCE_TIME presetStart = 77, presetStop = 88;
  LONGLONG presetMediaStart = 5, presetMediaStop = 6;
  if (preset) {
    out->SetTime(&presetStart, &presetStop);
    out->SetMediaTime(&presetMediaStart, &presetMediaStop);
  }
  out->SetDiscontinuity(TRUE);
  // The output marks start as the opposite of the input's, so a mark that was not copied is seen.
  out->SetSyncPoint(!sync);
  out->SetPreroll(!preroll);

  // Now and then a sample misreports its buffer.
  SampleClaim inClaim, outClaim;
  LyingSample::Pointer inPointer = LyingSample::Pointer::kTrue;
  LyingSample::Pointer outPointer = LyingSample::Pointer::kTrue;
  const auto misreport = [&](SampleClaim& claim, LyingSample::Pointer& pointer, LONG real) {
    if (!random_.OneIn(12)) return;
    switch (random_.Below(4)) {
      case 0: pointer = LyingSample::Pointer::kNull; break;
      case 1: pointer = LyingSample::Pointer::kFails; break;
      case 2:
        claim.sizeLies = true;
        // The negative claims are -1 and values next to the smallest 32-bit integer, where
        // careless size arithmetic would wrap.
        claim.size = random_.OneIn(2) ? -1 : INT32_MIN + random_.Between(0, 9);
        break;
      default:
        claim.sizeLies = true;
        claim.size = random_.Between(0, real);  // less than it has: the rest must stay
        break;
    }
    // A null pointer and a failing GetPointer are the same to the model: no buffer.
    claim.hasPointer = pointer == LyingSample::Pointer::kTrue;
  };
  misreport(inClaim, inPointer, inSize);
  misreport(outClaim, outPointer, outSize);
  // The filter sees the samples through these views alone; the test reads the real ones, so a
  // false claim does not hide a stray write.
  LyingSample inView(in, inPointer, inClaim.sizeLies, inClaim.size);
  LyingSample outView(out, outPointer, outClaim.sizeLies, outClaim.size);

  const TransformState& core = model_.Core();
  // Written before the call so that a fault inside Transform is reported with this case. A size of
  // -2 means the sample told the truth, as -2 is not among the false sizes drawn above.
  DescribeCase("in %ld bytes (guard %s), out %ld bytes (guard %s), fill %u; method %d flag %d, "
               "in %d x %d, out %d x %d, stride %d, bpp %d, flip %d, prepares %d; "
               "claims in %d/%ld, out %d/%ld",
               static_cast<long>(inSize), inMode == 0 ? "after" : "before",
               static_cast<long>(outSize), outMode == 0 ? "after" : "before", fill,
               core.settings.method, core.settings.resizeFlag, core.stream.inWidth,
               core.stream.inHeight, core.settings.outWidth, core.settings.outHeight,
               core.stream.outStride, core.stream.bytesPerPixel, core.stream.flip ? 1 : 0,
               core.prepareNeeded ? 1 : 0, static_cast<int>(inPointer),
               inClaim.sizeLies ? static_cast<long>(inClaim.size) : -2L, static_cast<int>(outPointer),
               outClaim.sizeLies ? static_cast<long>(outClaim.size) : -2L);

  // S_OK is expected even for a frame whose pass is refused; the refusal shows in the bytes alone.
  EXPECT_HR(filter_->Transform(&inView, &outView), S_OK);
  model_.Frame(input, expected, inClaim, outClaim);
  ++counts_.frames;

  if (model_.FrameIsOurs()) {
    ++counts_.framesCompared;
    // The whole buffer is compared, including bytes past the picture, which must still hold the
    // fill or the clearing.
    const size_t first = FirstDifference(expected, outData, expected.size());
    if (first != expected.size()) {
      size_t differing = 0;
      for (size_t i = first; i < expected.size(); ++i) differing += expected[i] != outData[i];
      const ResizePlan& p = core.plan;
      ADD_FAILURE() << "the frame differs from the core's: " << differing << " of " << outSize
                    << " bytes, the first at " << first << " (core " << int{expected[first]}
                    << ", filter " << int{outData[first]} << "); plan src " << p.srcX << ","
                    << p.srcY << " " << p.srcW << "x" << p.srcH << " dst " << p.dstX << ","
                    << p.dstY << " " << p.dstW << "x" << p.dstH << " strides " << p.inStride
                    << "/" << p.outStride << Where();
    }
    // Tells "no buffer" (-1) from "buffer of no use" (0): a claimed size of -1 becomes 0 and goes
    // on to FrameDeclined, while a missing pointer is counted as refused at once.
    const auto usable = [](const SampleClaim& claim, LONG real) {
      if (!claim.hasPointer) return -1;  // no buffer: no pass at all
      const LONG size = claim.sizeLies ? claim.size : real;
      return size < 0 ? 0 : static_cast<int>(size);
    };
    const int inUsable = usable(inClaim, inSize), outUsable = usable(outClaim, outSize);
    if (inUsable < 0 || outUsable < 0 || model_.FrameDeclined(inUsable, outUsable)) {
      ++counts_.refused;
    } else {
      ++counts_.framesScaled;
    }
  }
  if (!model_.FrameIsOurs()) {
    // GDI and GDI+ draw what the platform draws, but only into the rows of
    // the frame: every byte past them is what the frame found (or the
    // clearing of a preparation).
    const int64_t frameBytes = int64_t{core.stream.outStride} * core.settings.outHeight;
    // A stride of 960 and 240 rows in a buffer of 230464 bytes leave the last 64 bytes to compare.
    // A buffer shorter than the frame leaves none. With no positive stride nothing may be drawn,
    // so the comparison starts at byte 0.
    const size_t tail = core.stream.outStride <= 0 ? 0
                        : static_cast<size_t>(std::min<int64_t>(frameBytes, outSize));
    const size_t first = FirstDifference(expected, outData, expected.size(), tail);
    EXPECT_EQ(first, expected.size()) << "a platform draw wrote past the frame, at byte " << first
                                      << " of " << outSize << " (frame " << frameBytes << " bytes)"
                                      << Where();
  }
  EXPECT_EQ(std::memcmp(input.data(), inData, input.size()), 0)
      << "the filter wrote into its input sample" << Where();

  REFERENCE_TIME gotStart = 0, gotStop = 0;
  const HRESULT timed = out->GetTime(&gotStart, &gotStop);
  if (timing != 0) {
    EXPECT_HR(timed, S_OK);
    EXPECT_EQ(gotStart, start) << Where();
    // An input with a start but no stop yields a stop one unit later: a start of 5000 gives 5001.
    EXPECT_EQ(gotStop, timing == 2 ? stop : start + 1) << Where();
  } else if (preset) {
    EXPECT_HR(timed, S_OK);
    EXPECT_EQ(gotStart, presetStart) << "times the input lacks stay as they were" << Where();
    EXPECT_EQ(gotStop, presetStop) << Where();
  } else {
    EXPECT_HR(timed, VFW_E_SAMPLE_TIME_NOT_SET);
  }
  LONGLONG gotMediaStart = 0, gotMediaStop = 0;
  const HRESULT mediaTime = out->GetMediaTime(&gotMediaStart, &gotMediaStop);
  // Media times follow the same rule as stream times: the input's if it has them, else those
  // already on the output, else none.
  if (mediaTimed || preset) {
    EXPECT_HR(mediaTime, S_OK);
    EXPECT_EQ(gotMediaStart, mediaTimed ? mediaStart : presetMediaStart) << Where();
    EXPECT_EQ(gotMediaStop, mediaTimed ? mediaStop : presetMediaStop) << Where();
  } else {
    EXPECT_HR(mediaTime, VFW_E_MEDIA_TIME_NOT_SET);
  }
  EXPECT_HR(out->IsSyncPoint(), sync ? S_OK : S_FALSE);
  EXPECT_HR(out->IsPreroll(), preroll ? S_OK : S_FALSE);
  // The output was marked as a discontinuity above and must come back unmarked, whatever the input
  // said.
  EXPECT_HR(out->IsDiscontinuity(), S_FALSE);

  // Both samples go back before their allocators are decommitted; outData and inData must not be
  // used from here on.
  in->Release();
  out->Release();
  in_[inMode]->Decommit();
  out_[outMode]->Decommit();
}

}  // namespace corvantis::testing
