// One soak run: a streaming thread pushes frames through the platform's
// graph while four host threads change the size, the flag, the method and
// the stored media type, and a graph thread runs, pauses, stops and
// reconnects. Every grabbed frame is checked against the states in force
// around it; the watching thread declares a hang when a thread has been
// inside one call, or nothing has moved, for too long.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/critical_section.h"
#include "tests/hardening/soak/change_log.h"
#include "tests/hardening/soak/filter_model.h"
#include "tests/hardening/soak/soak_graph.h"
#include "tests/hardening/soak/soak_options.h"
#include "tests/hardening/soak/soak_random.h"
#include "tests/hardening/soak/soak_recorder.h"
#include "tests/hardening/soak/thread_board.h"
#include "tests/support/test_thread.h"

namespace corvantis::testing {

struct SoakFigures {
  std::atomic<LONG> pushes{0};
  std::atomic<LONG> pushesRefused{0};  // not streaming, not connected: nothing delivered
  std::atomic<LONG> frames{0};         // delivered and checked
  std::atomic<LONG> framesByBytes{0};  // ... equal to the core's bytes
  std::atomic<LONG> framesBySize{0};   // ... drawn by a platform back-end: size only
  // What the byte-checked frames covered.
  std::atomic<LONG> framesTopDown{0};
  std::atomic<LONG> framesIdentity{0};
  std::atomic<LONG> framesCleared{0};     // all zeros: no longer fits, or nothing to scale
  std::atomic<LONG> framesForeignBpp{0};  // scaled at the stored type's pixel size
  std::atomic<LONG> framesManyStates{0};  // more than one state in force around them
  std::atomic<LONG> torn{0};           // matching no state in force around them
  std::atomic<LONG> lost{0};           // accepted pushes that reached no grabber
  std::atomic<LONG> changes{0};        // host changes accepted
  std::atomic<LONG> refused{0};        // host changes refused as expected
  std::atomic<LONG> unexpected{0};     // host calls answered otherwise than documented
  std::atomic<LONG> graphChanges{0};   // run, pause, stop, reconnect
  std::atomic<LONG> graphRefused{0};   // ... that failed (a connection racing a size change)
  std::atomic<LONG> hangs{0};
  DWORD elapsedMs = 0;
};

class SoakRun {
 public:
  explicit SoakRun(const SoakOptions& options);
  ~SoakRun();
  SoakRun(const SoakRun&) = delete;
  SoakRun& operator=(const SoakRun&) = delete;

  // Builds the graph, streams, and starts the six threads.
  ::testing::AssertionResult Start();
  // Watches until the run time is over or a hang, then stops the threads
  // with bounded waits. False when a thread is still stuck: then this
  // object must be leaked, since that thread may still use it.
  bool WatchAndStop();

  const SoakFigures& Figures() const { return figures_; }
  // The first failures, each with the seed.
  std::vector<std::string> Failures();
  std::string Summary();

 private:
  // Threads (host_changes.cpp, graph_changes.cpp, streaming.cpp).
  void SizeThread();
  void FlagThread();
  void MethodThread();
  void TypeThread();
  void GraphThread();
  void StreamingThread();

  // A host call's result against the documented one; the state after it.
  FilterModel Judge(HRESULT hr, bool valid, const FilterModel& accepted, const FilterModel& before,
                    const std::string& call);
  // What the getters say against the state: size, flag, input size and
  // the stored type's header. Runs inside a change, so nothing moves.
  void CheckReadBack(const FilterModel& state, int row);
  void ReconnectOutput(SoakRandom& random, int row);
  void ReconnectInput(SoakRandom& random, int row);
  void Resume(SoakRandom& random, int row);
  HRESULT GraphCall(int row, const char* what, HRESULT (SoakGraph::*call)());
  void CheckFrame(const DeliveredFrame& frame, int64_t push, const InputFormat& input,
                  const std::vector<BYTE>& bytes, int64_t firstChange);
  void CountCoverage(const FilterModel& state, int32_t bytesPerPixel,
                     const std::vector<BYTE>& frame, size_t states);
  void Fail(const std::string& what);
  // Tallies the result of a refused push or a failed graph change.
  void CountResult(std::map<HRESULT, LONG>& tally, HRESULT hr);
  bool Stopping() const { return stopping_.load(); }
  // The graph thread now and then holds the hosts off for a few
  // milliseconds, so that frames also run long on a plan made before a
  // reconnection or a restart of the stream, with no change to re-prepare.
  void CalmFor(DWORD ms);
  void WaitOutCalm() const;
  void StartThread(void (SoakRun::*body)());

  const SoakOptions options_;
  ThreadBoard board_;
  SoakFigures figures_;
  std::unique_ptr<ChangeLog> log_;
  std::unique_ptr<SoakRecorder> recorder_;
  SoakGraph graph_;
  // Held by the streaming thread around a push and by the graph thread
  // while the input type changes, so every frame pushed fits its type.
  CCritSec sourceLock_;
  InputFormat input_{};
  std::atomic<bool> stopping_{false};
  std::atomic<DWORD> calmUntil_{0};
  bool started_ = false;
  std::vector<std::unique_ptr<TestThread>> threads_;
  CCritSec talliesLock_;
  std::map<HRESULT, LONG> pushResults_;
  std::map<HRESULT, LONG> graphResults_;
  CCritSec failuresLock_;
  std::vector<std::string> failures_;
  LONG failureCount_ = 0;
};

// The soak's threads, in the order of their rows on the board.
enum SoakRow { kStreamingRow, kSizeRow, kFlagRow, kMethodRow, kTypeRow, kGraphRow };

// The input frames the soak pushes: each a type of its own size.
extern const InputFormat kSoakInputs[6];

}  // namespace corvantis::testing
