// What each soak thread is doing: its last operation, whether it is still
// inside it, and since when. The watchdog prints the board when nothing
// has moved for too long, so a hang names the call it is stuck in.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "framework/critical_section.h"

namespace corvantis::testing {

class ThreadBoard {
 public:
  static constexpr int kMaxThreads = 8;

  // A row for one thread; its index.
  int Add(const char* name);
  // The thread starts `what` now.
  void Begin(int thread, const std::string& what);
  // ... and has returned from it.
  void End(int thread);
  // One line per thread.
  std::string Describe() const;
  // How long the thread longest inside one operation has been in it (0
  // when none is inside one).
  DWORD LongestInside() const;

  // Anything moved: a frame delivered, a change applied, a graph state
  // changed.
  void Progress() { ++progress_; }
  LONG ProgressCount() const { return progress_.load(); }

 private:
  struct Row {
    mutable CCritSec lock;
    const char* name = nullptr;
    std::string what = "not started";
    bool inside = false;
    DWORD since = 0;
    LONG operations = 0;
  };
  Row rows_[kMaxThreads];
  std::atomic<int> count_{0};
  std::atomic<LONG> progress_{0};
};

}  // namespace corvantis::testing
