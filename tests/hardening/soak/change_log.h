// Every change the soak makes, in one total order: change n runs under the
// log's lock, so the filter state after it is known exactly. A frame is
// checked against the states in force between its push and its delivery:
// from the last change ended when the push started to the last change
// begun when the frame was delivered (that one may already have taken
// effect inside the filter).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/critical_section.h"
#include "tests/hardening/soak/filter_model.h"

namespace corvantis::testing {

class ChangeLog {
 public:
  // How many states are kept; a window reaching further back cannot be
  // checked.
  static constexpr int64_t kKept = 1 << 16;

  explicit ChangeLog(const FilterModel& initial);
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;

  // Runs the next change: `change` gets the state before and the change's
  // number, makes its calls and returns the state after (the same state
  // when the call was refused). Changes of all threads are serialised here.
  void Apply(const std::function<FilterModel(const FilterModel&, int64_t)>& change);

  // The last change whose state is stored, and the last one begun.
  int64_t Ended() const { return ended_.load(std::memory_order_acquire); }
  int64_t Begun() const { return begun_.load(std::memory_order_acquire); }

  // The states of changes first .. last. Waits at most `timeoutMs` for
  // change `last` to end. False when it did not, or when `first` is no
  // longer kept.
  bool Window(int64_t first, int64_t last, std::vector<FilterModel>* states,
              DWORD timeoutMs) const;

  // The state after the last ended change.
  FilterModel Latest() const;

 private:
  CCritSec orderLock_;          // held for a whole change
  mutable CCritSec storeLock_;  // held only to copy states in and out
  std::vector<FilterModel> ring_;
  std::atomic<int64_t> begun_{0};
  std::atomic<int64_t> ended_{0};
};

}  // namespace corvantis::testing
