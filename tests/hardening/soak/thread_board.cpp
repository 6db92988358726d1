/*
 * Keeps one row for each thread and lets another thread read them all while the work goes on. Add
 * hands out the index that Begin and End then take; they mark the row as inside a call or returned
 * from it. Every row has its own lock, so threads reporting on different rows do not wait for each
 * other.
 */
#include "tests/hardening/soak/thread_board.h"

#include <sstream>

namespace corvantis::testing {

int ThreadBoard::Add(const char* name) {
  const int index = count_++;
  Row& row = rows_[index];
  CAutoLock lock(&row.lock);
  row.name = name;
  row.since = GetTickCount();
  return index;
}

void ThreadBoard::Begin(int thread, const std::string& what) {
  Row& row = rows_[thread];
  CAutoLock lock(&row.lock);
  row.what = what;
  row.inside = true;
  row.since = GetTickCount();
}

void ThreadBoard::End(int thread) {
  Row& row = rows_[thread];
  CAutoLock lock(&row.lock);
  row.inside = false;
  // The time restarts on return, so Describe shows how long ago the call ended, not how long it
  // took.
  row.since = GetTickCount();
  ++row.operations;
}

std::string ThreadBoard::Describe() const {
  std::ostringstream text;
  const DWORD now = GetTickCount();
  for (int i = 0; i < count_.load(); ++i) {
    const Row& row = rows_[i];
    CAutoLock lock(&row.lock);
    text << "  " << row.name << ": " << (row.inside ? "inside " : "returned from ") << row.what
         << " for " << (now - row.since) << " ms, " << row.operations << " operations done\n";
  }
  return text.str();
}

DWORD ThreadBoard::LongestInside() const {
  const DWORD now = GetTickCount();
  DWORD longest = 0;
  for (int i = 0; i < count_.load(); ++i) {
    const Row& row = rows_[i];
    CAutoLock lock(&row.lock);
    if (row.inside && now - row.since > longest) longest = now - row.since;
  }
  return longest;
}

}  // namespace corvantis::testing
