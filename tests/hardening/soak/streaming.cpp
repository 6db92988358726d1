// The streaming thread: pushes frames as fast as the graph takes them and
// checks each grabbed one against every state in force between its push
// and its delivery.
#include <iterator>
#include <sstream>

#include "tests/filter/core_reference.h"
#include "tests/hardening/soak/frame_oracle.h"
#include "tests/hardening/soak/soak_run.h"

namespace corvantis::testing {
namespace {

constexpr uint64_t kStreamingStream = 6;
constexpr int kPatterns = 3;
// Push n is stamped n * 1000, and CheckFrame expects it to stop 1000 later: push 7 has to come
// back as 7000 .. 8000.
constexpr REFERENCE_TIME kFrameTicks = 1000;
// How long a check waits for the change begun at the frame's delivery.
constexpr DWORD kChangeEndMs = 5000;

// The first byte where two frames differ, and how many differ.
std::string Difference(const std::vector<BYTE>& seen, const std::vector<BYTE>& expected) {
  // Unequal sizes end the comparison here, because the loop below uses one index for both vectors.
  if (seen.size() != expected.size()) {
    return "size " + std::to_string(seen.size()) + " instead of " + std::to_string(expected.size());
  }
  // The size stands for "no difference found yet". Seen 5 0 7 against expected 5 1 9 gives a count
  // of 2 and a first difference at 1.
  size_t first = seen.size();
  size_t count = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] == expected[i]) continue;
    if (first == seen.size()) first = i;
    ++count;
  }
  std::ostringstream text;
  text << count << " bytes differ, the first at " << first << " (" << int{seen[first]}
       << " instead of " << int{expected[first]} << ")";
  return text.str();
}

std::string Bytes(const std::vector<BYTE>& bytes) {
  std::ostringstream text;
  const size_t shown = bytes.size() < 96 ? bytes.size() : 96;
  // The int conversion makes a byte print as a number; a BYTE sent to the stream would come out as
  // a character.
  for (size_t i = 0; i < shown; ++i) text << (i ? " " : "") << int{bytes[i]};
  if (shown < bytes.size()) text << " ...";
  return text.str();
}

}  // namespace

// Each turn picks a pattern, pushes it under sourceLock_ and then, with the lock released, checks
// what the recorder took. The checks stay outside because CheckFrame can wait up to kChangeEndMs
// for a change to end, and the graph thread needs the same lock to change the input type.
void SoakRun::StreamingThread() {
  SoakRandom random(options_.seed, kStreamingStream);
  // Each input type's frames, made once.
  std::vector<std::vector<BYTE>> patterns[std::size(kSoakInputs)];
  for (size_t i = 0; i < std::size(kSoakInputs); ++i) {
    for (int seed = 0; seed < kPatterns; ++seed) {
      // The pattern seeds do not overlap between inputs: input 0 gets 1 to 3, input 1 gets 12 to
      // 14. A frame made for one type is thus never built from another type's seed.
      patterns[i].push_back(
          PatternFrame(InputFrameBytes(kSoakInputs[i]), static_cast<int>(11 * i) + seed + 1));
    }
  }
  for (int64_t push = 0; !Stopping(); ++push) {
    const int pattern = static_cast<int>(random.Below(kPatterns));
    InputFormat input{};
    const std::vector<BYTE>* bytes = nullptr;
    int64_t firstChange = 0;
    HRESULT hr = S_OK;
    {
      CAutoLock source(&sourceLock_);
      // Now and then what a source does besides frames: flush (a seek), a
      // new segment, the end of the stream (frames after it wait for the
      // next stop).
      const uint32_t control = random.Below(1000);
      // A draw of 0 to 2 flushes, 3 or 4 starts a new segment and 5 ends the stream. Whatever was
      // drawn, a frame is pushed afterwards in the same turn.
      if (control < 3) {
        board_.Begin(kStreamingRow, "flush");
        graph_.Flush();
        board_.End(kStreamingRow);
      } else if (control < 5) {
        board_.Begin(kStreamingRow, "new segment");
        graph_.NewSegment();
        board_.End(kStreamingRow);
      } else if (control < 6) {
        board_.Begin(kStreamingRow, "end of stream");
        graph_.EndOfStream();
        board_.End(kStreamingRow);
      }
      input = input_;
      // input_ has to equal one of kSoakInputs: bytes stays null without a match, and the push
      // below dereferences it.
      for (size_t i = 0; i < std::size(kSoakInputs); ++i) {
        if (kSoakInputs[i] == input) bytes = &patterns[i][pattern];
      }
      // Read before the push, so that a change made while the frame is on its way falls inside the
      // window CheckFrame asks for. Read afterwards, it could leave out the very state the frame
      // was made with.
      firstChange = log_->Ended();
      board_.Begin(kStreamingRow, "push frame " + std::to_string(push));
      hr = graph_.Push(*bytes, push * kFrameTicks);
      board_.End(kStreamingRow);
    }
    ++figures_.pushes;
    // Frames are collected after a refused push too, and any found are checked like the others.
    const std::vector<DeliveredFrame> frames = recorder_->Take();
    if (FAILED(hr)) {
      ++figures_.pushesRefused;
      CountResult(pushResults_, hr);
    }
    // SUCCEEDED also holds for S_FALSE, so any result that is not a failure has to come with a
    // frame.
    if (SUCCEEDED(hr) && frames.empty()) {
      ++figures_.lost;
      Fail("push " + std::to_string(push) + " was accepted but no frame reached the grabber");
    }
    for (const DeliveredFrame& frame : frames) {
      CheckFrame(frame, push, input, *bytes, firstChange);
      board_.Progress();
    }
    // Nothing flows while the graph is stopped or unconnected: wait a little.
    if (FAILED(hr)) Sleep(1);
  }
}

// Called for byte-matched frames only, with the first state that matched. The counters overlap:
// one frame can be top-down, cleared and foreign at once.
void SoakRun::CountCoverage(const FilterModel& state, int32_t bytesPerPixel,
                            const std::vector<BYTE>& frame, size_t states) {
  if (state.output.flip) ++figures_.framesTopDown;
  if (state.outWidth == state.input.width && state.outHeight == state.input.height) {
    ++figures_.framesIdentity;
  }
  bool cleared = true;
  for (BYTE b : frame) cleared = cleared && b == 0;
  if (cleared) ++figures_.framesCleared;
  if (bytesPerPixel != state.input.bytesPerPixel) ++figures_.framesForeignBpp;
  if (states > 1) ++figures_.framesManyStates;
}

// Checks the marks first, then looks for a state in the window that explains the bytes. Each frame
// counted in frames ends in exactly one of framesByBytes, framesBySize and torn, so those three
// add up to it.
void SoakRun::CheckFrame(const DeliveredFrame& frame, int64_t push, const InputFormat& input,
                         const std::vector<BYTE>& bytes, int64_t firstChange) {
  ++figures_.frames;
  std::ostringstream where;
  where << "frame " << push << " (changes " << firstChange << " .. " << frame.lastChangeBegun
        << ")";
  // The marks do not depend on the settings, so they are compared once, before any state is looked
  // up.
  if (frame.timeResult != S_OK || frame.start != push * kFrameTicks ||
      frame.stop != frame.start + kFrameTicks || !frame.syncPoint || frame.discontinuity) {
    ++figures_.torn;
    std::ostringstream what;
    what << where.str() << " carries the wrong marks: time 0x" << std::hex << frame.timeResult
         << std::dec << " " << frame.start << " .. " << frame.stop << ", sync point "
         << frame.syncPoint << ", discontinuity " << frame.discontinuity;
    Fail(what.str());
    return;
  }
  std::vector<FilterModel> states;
  if (!log_->Window(firstChange, frame.lastChangeBegun, &states, kChangeEndMs)) {
    ++figures_.torn;
    Fail(where.str() +
         ": its changes are no longer known (the window is too wide or a change never ended)");
    return;
  }
  bool sizeMatches = false;
  for (const FilterModel& state : states) {
    // A state with another input type or no output connection cannot have produced this frame.
    if (state.input != input || !state.output.connected) continue;
    if (frame.bytes.size() != static_cast<size_t>(state.output.bufferBytes) ||
        frame.size != state.output.bufferBytes) {
      continue;
    }
    // Only the size can be judged for such a state. The search goes on, since a later state may
    // still match byte for byte, and that is the stronger result.
    if (!BytesAreKnown(state)) {
      sizeMatches = true;
      continue;
    }
    // The input's own pixel size first: a cleared frame matches either.
    const int32_t own = state.input.bytesPerPixel;
    // 7 - own swaps 3 and 4, so an input of 3 tries 3 then 4. bppChoices holds one bit for each
    // size: 8 allows 3, 16 allows 4, and 24 allows both. In the other order a cleared frame would
    // be counted in framesForeignBpp.
    for (int32_t bpp : {own, 7 - own}) {
      if (!(state.bppChoices & (1u << bpp))) continue;
      if (ExpectedFrame(state, bpp, bytes) == frame.bytes) {
        ++figures_.framesByBytes;
        CountCoverage(state, bpp, frame.bytes, states.size());
        return;
      }
    }
  }
  if (sizeMatches) {
    ++figures_.framesBySize;
    return;
  }
  ++figures_.torn;
  std::ostringstream what;
  what << where.str() << " of " << frame.bytes.size() << " bytes equals no state in force:\n"
       << "  frame: " << Bytes(frame.bytes) << "\n";
  // The report lists every state of the window, including those skipped above, but sets expected
  // bytes only beside states that could be compared.
  for (const FilterModel& state : states) {
    what << "  state " << Describe(state) << "\n";
    if (state.input != input || !state.output.connected || !BytesAreKnown(state)) continue;
    for (int32_t bpp : {3, 4}) {
      if (!(state.bppChoices & (1u << bpp))) continue;
      const std::vector<BYTE> expected = ExpectedFrame(state, bpp, bytes);
      what << "    at bpp " << bpp << ": " << Difference(frame.bytes, expected) << "\n"
           << "    expected: " << Bytes(expected) << "\n";
    }
  }
  Fail(what.str());
}

}  // namespace corvantis::testing
