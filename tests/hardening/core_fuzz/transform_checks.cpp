/*
 * Drives Transform through two or three frames and compares the plan, output bytes, back-end calls
 * and sample properties with what a model run expects. CheckTransform settles the pass of the
 * first frame and stops early when the pixels would cost too much. Otherwise RunModel records the
 * expected frames once, and RunAtLevel replays them with its own state, samples and stub back-end
 * at every level the processor runs. Output bytes and call lists carry over from frame to frame on
 * both sides, so frames have to run in order from 0.
 */
#include "transform_checks.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/frame_transform.h"
#include "fuzz_finding.h"
#include "fuzz_frames.h"
#include "fuzz_report.h"
#include "heap_sample.h"
#include "stub_backend.h"

namespace corvantis::testing {
namespace {

// Written to the output's time fields before each frame; it must still be there afterwards when
// the input has no time. It differs from 0, the default of those fields.
constexpr int64_t kUnsetTime = -777;

bool SamePlan(const ResizePlan& a, const ResizePlan& b) {
  // A NaN step is unequal to itself, so a plain comparison would report two identical plans as
  // different; two NaNs count as the same here.
  const auto same = [](double x, double y) { return x == y || (x != x && y != y); };
  return a.srcX == b.srcX && a.srcY == b.srcY && a.srcW == b.srcW && a.srcH == b.srcH &&
         a.dstX == b.dstX && a.dstY == b.dstY && a.dstW == b.dstW && a.dstH == b.dstH &&
         same(a.xStep, b.xStep) && same(a.yStep, b.yStep) && a.outHeight == b.outHeight &&
         a.inHeight == b.inHeight && a.inWidth == b.inWidth && a.outStride == b.outStride &&
         a.inStride == b.inStride;
}

std::string CallsText(const std::vector<BackendCall>& calls) {
  std::string text;
  for (BackendCall call : calls) text += std::string(text.empty() ? "" : ", ") + NameOf(call);
  return "[" + text + "]";
}

// The settings of frame `frame`: the case's, and for the third frame those
// the host switched to.
ScaleSettings SettingsOf(const FuzzCase& c, int frame) {
  // Only the method and the flag change for the third frame; the output size and the other
  // settings stay those of the case.
  ScaleSettings s = c.settings;
  if (frame == 2) {
    s.method = c.method2;
    s.resizeFlag = c.flag2;
  }
  return s;
}

// What every frame leaves, in order, from the same buffers the real
// transform is given.
struct ModelRun {
  // Both lists are indexed by frame. The call lists are copies of one list that RunModel does not
  // clear between frames, just as RunAtLevel does not clear backend.calls.
  std::vector<std::vector<uint8_t>> outputs;
  std::vector<std::vector<BackendCall>> calls;
  Pass firstPass = Pass::kNone;
};

// The buffers as the transform takes them from the samples: a sample
// without a buffer counts as no bytes.
FrameBuffers BuffersOf(const FuzzCase& c, const uint8_t* in, uint8_t* out) {
  return FrameBuffers{c.inNull ? nullptr : in, c.inNull ? 0 : c.inSize, c.outNull ? nullptr : out,
                      c.outNull ? 0 : c.outSize};
}

ModelRun RunModel(const FuzzCase& c, int frames) {
  ModelRun run;
  ExactBytes in(c.inSize), out(c.outSize);
  // Filled before the first frame only, as in RunAtLevel, so a frame that leaves bytes unwritten
  // shows the same older content on both sides.
  FillFirst(out.data(), out.size());
  std::vector<BackendCall> calls;
  for (int frame = 0; frame < frames; ++frame) {
    FillInput(c, frame, in.data(), in.size());
    const ScaleSettings s = SettingsOf(c, frame);
    // The flag is true for frames 0 and 2, the ones that prepare, and false for frame 1, which
    // reuses the prepared state.
    const Pass pass = ModelFrame(s, c.stream, PlanOf(s, c.stream), frame != 1,
                                 BuffersOf(c, in.data(), out.data()), &calls);
    if (frame == 0) run.firstPass = pass;
    run.outputs.emplace_back(out.data(), out.data() + out.size());
    run.calls.push_back(calls);
  }
  return run;
}

void RequireProperties(const FuzzCase& c, const HeapSample& out, const std::string& where) {
  FUZZ_REQUIRE(out.hasTime == c.hasTime &&
               (c.hasTime ? out.timeStart == c.timeStart && out.timeStop == c.timeStop
                          : out.timeStart == kUnsetTime && out.timeStop == kUnsetTime))
      << where << ": times not carried over";
  FUZZ_REQUIRE(out.hasMediaTime == c.hasMediaTime &&
               (c.hasMediaTime ? out.mediaStart == c.mediaStart && out.mediaStop == c.mediaStop
                               : out.mediaStart == kUnsetTime && out.mediaStop == kUnsetTime))
      << where << ": media times not carried over";
  // The discontinuity mark must be off whatever the case says, while the other two follow the
  // input.
  FUZZ_REQUIRE(out.syncPoint == c.syncPoint && out.preroll == c.preroll && !out.discontinuity)
      << where << ": marks not carried over";
}

void RunAtLevel(const FuzzCase& c, SimdLevel level, int frames, const ModelRun& model) {
  TransformState state;
  state.settings = c.settings;
  state.stream = c.stream;
  state.simdLevel = level;
  HeapSample in(c.inSize, c.inNull), out(c.outSize, c.outNull);
  in.hasTime = c.hasTime;
  in.timeStart = c.timeStart;
  in.timeStop = c.timeStop;
  in.hasMediaTime = c.hasMediaTime;
  in.mediaStart = c.mediaStart;
  in.mediaStop = c.mediaStop;
  in.syncPoint = c.syncPoint;
  in.preroll = c.preroll;
  FillFirst(out.data(), out.size());
  StubBackend backend;
  // The back-end keeps these pointers. One call is enough, because the same state and samples
  // serve all frames and outlive the loop.
  backend.SetFrame(&state, &in, &out);
  for (int frame = 0; frame < frames; ++frame) {
    std::ostringstream where;
    where << "transform at " << SimdLevelName(level) << ", frame " << frame;
    FillInput(c, frame, in.data(), in.size());
    if (frame == 2) {
      state.settings = SettingsOf(c, frame);
      // Raised together with the new settings to ask Transform for a new plan; the checks after
      // the call require the flag to be down again and the plan to match these settings.
      state.prepareNeeded = true;
    }
    // As the framework hands it over: no times, marks set.
    out.hasTime = out.hasMediaTime = false;
    out.timeStart = out.timeStop = out.mediaStart = out.mediaStop = kUnsetTime;
    // Each mark starts as the opposite of the input's, so a mark that Transform leaves alone fails
    // in RequireProperties.
    out.syncPoint = !c.syncPoint;
    out.preroll = !c.preroll;
    out.discontinuity = true;

    Transform(state, backend, in, out);

    FUZZ_REQUIRE(!state.prepareNeeded) << where.str() << ": still needs preparing";
    const ResizePlan expectedPlan = PlanOf(state.settings, c.stream);
    // Compared before the pixels, so a wrong plan is reported as such and not as some differing
    // byte.
    FUZZ_REQUIRE(SamePlan(state.plan, expectedPlan))
        << where.str() << ": prepared " << Describe(state.plan) << ", expected "
        << Describe(expectedPlan);
    const std::vector<uint8_t>& expected = model.outputs[static_cast<size_t>(frame)];
    const std::string difference =
        FirstDifference(expected.data(), out.data(), out.size(), c.stream.outStride);
    // The streamed details, with the extra ChoosePass call, sit in the else branch of the macro
    // and are evaluated only on a finding.
    FUZZ_REQUIRE(difference.empty())
        << where.str() << " ("
        << NameOf(ChoosePass(state.settings, c.stream, state.plan, BuffersOf(c, in.data(), out.data())))
        << " pass): " << difference << "; " << Describe(state.plan);
    const std::vector<BackendCall>& calls = model.calls[static_cast<size_t>(frame)];
    FUZZ_REQUIRE(backend.calls == calls) << where.str() << ": back-end calls "
                                         << CallsText(backend.calls) << ", expected "
                                         << CallsText(calls);
    RequireProperties(c, out, where.str());
  }
}

// A stream as negotiation leaves it (an input pitch that did not wrap),
// with buffers of at least the sizes it asks for: such a frame is never
// refused by a method that has a scaler.
bool NegotiatedShape(const FuzzCase& c, const ResizePlan& plan) {
  const StreamValues& v = c.stream;
  const ScaleSettings& s = c.settings;
  // Rounds a row up to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes. Computed in 64 bits, so a plan pitch that wrapped in 32 bits does not match.
  const int64_t inStride = (int64_t{v.inBitCount} * v.inBiWidth + 31) / 32 * 4;
  // The output pitch is expected without that rounding, 15 bytes for the same 5 pixels. An unknown
  // method qualifies only with the crop flag or when input and output sizes are equal.
  return inStride == plan.inStride && v.inWidth > 0 && v.inHeight > 0 && s.outWidth > 0 && s.outHeight > 0 &&
         (v.bytesPerPixel == 3 || v.bytesPerPixel == 4) && v.inBitCount == 8 * v.bytesPerPixel &&
         v.inBiWidth == v.inWidth && int64_t{v.outStride} == int64_t{v.bytesPerPixel} * s.outWidth &&
         !c.inNull && !c.outNull && c.inSize >= int64_t{plan.inStride} * v.inHeight &&
         c.outSize >= int64_t{v.outStride} * s.outHeight && plan.dstW > 0 && plan.dstH > 0 &&
         (IsKnownMethod(s.method) || s.resizeFlag == kResizeCrop ||
          (s.outWidth == v.inWidth && s.outHeight == v.inHeight));
}

}  // namespace

Pass CheckTransform(const FuzzCase& c) {
  const ResizePlan plan = PlanOf(c.settings, c.stream);
  const int frames = c.changeSettings ? 3 : 2;
  const ScaleSettings later = SettingsOf(c, 2);
  // The switched settings count only when a third frame will run.
  const bool affordable = Affordable(c.settings, c.stream, plan) &&
                          (frames < 3 || Affordable(later, c.stream, PlanOf(later, c.stream)));
  // The pass is decided by the bounds alone, so a refusal is known even
  // where the pixels would cost too much to run.
  uint8_t probe = 0;
  // One byte gives ChoosePass non-null pointers without allocating either frame.
  const Pass pass = ChoosePass(c.settings, c.stream, plan, BuffersOf(c, &probe, &probe));
  // Placed before the cost test, so plans too large to run are held to this rule as well.
  if (NegotiatedShape(c, plan)) {
    FUZZ_REQUIRE(pass != Pass::kNone)
        << "a frame of the negotiated shape is refused: " << Describe(plan);
  }
  if (!affordable) {
    ++Counts().tooLarge;
    return pass;
  }
  // One model serves all levels, because the expected result does not depend on the instruction
  // set.
  const ModelRun model = RunModel(c, frames);
  FUZZ_REQUIRE(model.firstPass == pass) << "the model's pass changed";
  for (SimdLevel level : kSimdLevels) {
    if (SimdLevelRuns(level)) RunAtLevel(c, level, frames, model);
  }
  return pass;
}

}  // namespace corvantis::testing
