/*
 * Starts the soak, watches it for hangs and gathers its results. Start builds the graph and a
 * model of the filter's first state, then launches six threads that share the change log, the
 * board and the figures. WatchAndStop lets them work until the time is up or a hang shows, then
 * sets stopping_ and joins them. Its result tells whether this object may be destroyed, since the
 * destructor takes down the graph a stuck thread could still be using.
 */
#include "tests/hardening/soak/soak_run.h"

#include <objbase.h>

#include <sstream>

#include "tests/hardening/guarded/guarded_allocator.h"

namespace corvantis::testing {
namespace {

// After the run, every thread gets this long to see the stop and return.
constexpr DWORD kStopMs = 15000;
// Failures kept in full; the rest are only counted.
constexpr size_t kFailuresKept = 8;

}  // namespace

// Pixel size, width and height. Some rows end on a four-byte boundary and some do not: 3 * 8 = 24
// bytes does, 3 * 17 = 51 does not.
const InputFormat kSoakInputs[6] = {
    {3, 8, 6}, {4, 8, 6}, {3, 17, 9}, {4, 12, 10}, {3, 40, 30}, {4, 33, 21},
};

SoakRun::SoakRun(const SoakOptions& options) : options_(options) {}

SoakRun::~SoakRun() {
  // Only reached when every thread has returned.
  graph_.Destroy();
}

::testing::AssertionResult SoakRun::Start() {
  // The four host threads use streams 1 to 4, so these first picks do not repeat their sequences.
  SoakRandom random(options_.seed, 0);
  input_ = random.Pick(kSoakInputs);
  FilterModel initial;
  initial.outWidth = random.Between(4, 40);
  initial.outHeight = random.Between(3, 30);
  initial.flag = random.Between(0, 3);
  initial.method = random.Percent(50) ? 10 : 11;
  ::testing::AssertionResult built =
      graph_.Start(input_, initial.outWidth, initial.outHeight, initial.flag, initial.method);
  if (!built) return built;
  initial.storedBytesPerPixel = input_.bytesPerPixel;
  initial.input = input_;
  // Read back only now, because the stride and buffer size are settled by the connection.
  initial.output = graph_.ReadOutput();
  // One bit for each pixel size: 3 bytes set bit 3 (value 8), 4 bytes set bit 4 (value 16).
  initial.bppChoices = 1u << input_.bytesPerPixel;
  if (!initial.output.connected) return ::testing::AssertionFailure() << "output not connected";

  // The log must exist before the recorder, which keeps a reference to it, and both before the
  // threads, which use them without a check.
  log_ = std::make_unique<ChangeLog>(initial);
  recorder_ = std::make_unique<SoakRecorder>(*log_);
  const HRESULT hr = graph_.SetCallback(recorder_.get());
  if (FAILED(hr)) return ::testing::AssertionFailure() << "SetCallback: 0x" << std::hex << hr;

  // The rows in the order the threads are started below.
  board_.Add("streaming thread");
  board_.Add("size thread");
  board_.Add("flag thread");
  board_.Add("method thread");
  board_.Add("media type thread");
  board_.Add("graph thread");
  StartThread(&SoakRun::StreamingThread);
  StartThread(&SoakRun::SizeThread);
  StartThread(&SoakRun::FlagThread);
  StartThread(&SoakRun::MethodThread);
  StartThread(&SoakRun::TypeThread);
  StartThread(&SoakRun::GraphThread);
  // Stays false when Start fails early. WatchAndStop then skips its watch, finds no threads to
  // join and returns true.
  started_ = true;
  return ::testing::AssertionSuccess() << "first state: " << Describe(initial);
}

void SoakRun::StartThread(void (SoakRun::*body)()) {
  threads_.push_back(std::make_unique<TestThread>([this, body] {
    // A host's threads live in the multithreaded apartment.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (this->*body)();
    CoUninitialize();
  }));
}

// True only if every thread returned. The tick differences are unsigned, so they stay right when
// GetTickCount wraps around to zero.
bool SoakRun::WatchAndStop() {
  const DWORD begin = GetTickCount();
  LONG seen = board_.ProgressCount();
  DWORD moved = begin;
  bool hung = false;
  while (started_ && GetTickCount() - begin < options_.runMs) {
    Sleep(100);
    const DWORD now = GetTickCount();
    const LONG progress = board_.ProgressCount();
    if (progress != seen) {
      seen = progress;
      moved = now;
    }
    const DWORD stuck = board_.LongestInside();
    // Two signs of a hang: no thread has made progress for stallMs, or one has been inside a
    // single call that long. The second catches a stuck thread while the others keep the progress
    // count moving.
    if (now - moved >= options_.stallMs || stuck >= options_.stallMs) {
      ++figures_.hangs;
      hung = true;
      std::ostringstream what;
      what << "hang: " << (stuck >= options_.stallMs ? "a thread has been inside one call for "
                                                     : "nothing has moved for ")
           << (stuck >= options_.stallMs ? stuck : now - moved) << " ms\n"
           << board_.Describe();
      Fail(what.str());
      break;
    }
  }
  stopping_ = true;
  const DWORD stopBegin = GetTickCount();
  bool allReturned = true;
  for (const auto& thread : threads_) {
    const DWORD spent = GetTickCount() - stopBegin;
    // The threads share one allowance: if the first takes 6000 ms to return, the next has 15000 -
    // 6000 = 9000 ms. Once it is used up, the rest are joined with a wait of zero.
    if (!thread->Join(spent < kStopMs ? kStopMs - spent : 0)) allReturned = false;
  }
  figures_.elapsedMs = GetTickCount() - begin;
  // A hang seen during the watch has already been counted and described, so it is not reported
  // twice.
  if (!allReturned && !hung) {
    ++figures_.hangs;
    Fail("hang: threads still inside a call " + std::to_string(kStopMs) +
         " ms after the stop\n" + board_.Describe());
  }
  return allReturned;
}

// Returns the state the log is to hold after the call. A valid value must give S_OK and an invalid
// one E_INVALIDARG, so put_Method(-1) with E_INVALIDARG counts as refused and leaves the state as
// it was.
FilterModel SoakRun::Judge(HRESULT hr, bool valid, const FilterModel& accepted,
                           const FilterModel& before, const std::string& call) {
  if (hr == S_OK && valid) {
    ++figures_.changes;
    return accepted;
  }
  if (hr == E_INVALIDARG && !valid) {
    ++figures_.refused;
    return before;
  }
  ++figures_.unexpected;
  std::ostringstream what;
  what << call << " returned 0x" << std::hex << hr << std::dec << " for a"
       << (valid ? " valid" : "n invalid") << " value";
  Fail(what.str());
  // Even on an unexpected result the model follows what the filter said it did, so one mismatch
  // does not make later checks fail as well.
  return hr == S_OK ? accepted : before;
}

void SoakRun::Fail(const std::string& what) {
  CAutoLock lock(&failuresLock_);
  ++failureCount_;
  if (failures_.size() < kFailuresKept) {
    failures_.push_back("seed " + std::to_string(options_.seed) + ": " + what);
  }
}

std::vector<std::string> SoakRun::Failures() {
  CAutoLock lock(&failuresLock_);
  std::vector<std::string> all = failures_;
  // With 11 failures, the first 8 are listed in full and the last line says 3 more.
  if (failureCount_ > static_cast<LONG>(failures_.size())) {
    all.push_back("seed " + std::to_string(options_.seed) + ": and " +
                  std::to_string(failureCount_ - static_cast<LONG>(failures_.size())) +
                  " more failures");
  }
  return all;
}

void SoakRun::CountResult(std::map<HRESULT, LONG>& tally, HRESULT hr) {
  // One lock guards both tallies, so Summary can read them together.
  CAutoLock lock(&talliesLock_);
  ++tally[hr];
}

std::string SoakRun::Summary() {
  const SoakFigures& f = figures_;
  std::ostringstream text;
  // The figures are read one after another, so they fit together only once the threads have
  // returned.
  text << "soak: seed " << options_.seed << ", " << f.elapsedMs << " ms: " << f.pushes.load()
       << " pushes (" << f.pushesRefused.load() << " refused while not streaming), "
       << f.frames.load() << " frames checked (" << f.framesByBytes.load() << " byte for byte, "
       << f.framesBySize.load() << " by size only), " << f.torn.load() << " torn, "
       << f.lost.load() << " lost; " << f.changes.load() << " host changes applied ("
       << f.refused.load() << " refused, " << f.unexpected.load() << " unexpected results); "
       << f.graphChanges.load() << " graph changes (" << f.graphRefused.load() << " failed); "
       << f.hangs.load() << " hangs. Byte-checked frames: " << f.framesTopDown.load()
       << " top-down, " << f.framesIdentity.load() << " copied, " << f.framesCleared.load()
       << " cleared, " << f.framesForeignBpp.load() << " at the stored type's pixel size, "
       << f.framesManyStates.load() << " with several states in force; "
       << GuardedAllocator::BuffersHandedOut() << " frames written into guarded buffers.";
  CAutoLock lock(&talliesLock_);
  for (const auto* tally : {&pushResults_, &graphResults_}) {
    text << (tally == &pushResults_ ? " Refused pushes:" : " Failed graph changes:");
    for (const auto& [hr, count] : *tally) {
      // Back to decimal after the code, or the count would be printed in hex.
      text << " 0x" << std::hex << hr << std::dec << " x" << count;
    }
  }
  return text.str();
}

}  // namespace corvantis::testing
