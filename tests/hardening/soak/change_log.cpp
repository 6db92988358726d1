/*
 * Keeps the states after the latest changes in a ring indexed by change number, with the initial
 * state as change 0. Apply publishes begun_, runs the change, stores its state and then publishes
 * ended_; readers wait on ended_ and copy under the store lock.
 */
#include "tests/hardening/soak/change_log.h"

namespace corvantis::testing {

ChangeLog::ChangeLog(const FilterModel& initial) : ring_(static_cast<size_t>(kKept)) {
  ring_[0] = initial;
}

void ChangeLog::Apply(const std::function<FilterModel(const FilterModel&, int64_t)>& change) {
  CAutoLock order(&orderLock_);
  // Relaxed is enough: ended_ is written only here, under orderLock_.
  const int64_t op = ended_.load(std::memory_order_relaxed) + 1;
  const FilterModel before = Latest();
  begun_.store(op, std::memory_order_release);
  const FilterModel after = change(before, op);
  {
    CAutoLock store(&storeLock_);
    ring_[static_cast<size_t>(op % kKept)] = after;
  }
  ended_.store(op, std::memory_order_release);
}

bool ChangeLog::Window(int64_t first, int64_t last, std::vector<FilterModel>* states,
                       DWORD timeoutMs) const {
  states->clear();
  const DWORD begin = GetTickCount();
  while (Ended() < last) {
    // Unsigned subtraction stays right when the tick count wraps.
    if (GetTickCount() - begin >= timeoutMs) return false;
    Sleep(0);
  }
  CAutoLock store(&storeLock_);
  // The ring may have moved on while we waited.
  if (first < 0 || first > last || Ended() - first >= kKept) return false;
  for (int64_t op = first; op <= last; ++op) {
    const FilterModel& state = ring_[static_cast<size_t>(op % kKept)];
    // Only neighbours are merged: a state that comes back later is listed again.
    if (states->empty() || states->back() != state) states->push_back(state);
  }
  return true;
}

FilterModel ChangeLog::Latest() const {
  CAutoLock store(&storeLock_);
  return ring_[static_cast<size_t>(ended_.load(std::memory_order_acquire) % kKept)];
}

}  // namespace corvantis::testing
