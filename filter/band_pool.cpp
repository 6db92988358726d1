// The filter's band pool: workers that sleep on a condition variable until a
// frame offers bands to claim, and the counts the filter reads from the
// process.
#include "filter/band_pool.h"

#include <algorithm>

namespace corvantis {

DWORD WINAPI Win32BandPool::WorkerMain(void* pool) {
  static_cast<Win32BandPool*>(pool)->Work();
  return 0;
}

void Win32BandPool::Grow(int32_t workers) {
  workers = std::min(workers, kMaxWorkers);
  while (count_ < workers) {
    HANDLE thread = CreateThread(nullptr, 0, &WorkerMain, this, 0, nullptr);
    if (!thread) return;  // the calling thread runs what no worker takes
    threads_[count_++] = thread;
  }
}

void Win32BandPool::Run(int32_t bands, BandWork& work) {
  if (bands <= 0) return;
  if (bands == 1) {
    work.RunBand(0);
    return;
  }
  Grow(bands - 1);
  AcquireSRWLockExclusive(&lock_);
  work_ = &work;
  bands_ = bands;
  next_ = 0;
  pending_ = bands;
  WakeAllConditionVariable(&wake_);
  while (next_ < bands_) {
    const int32_t band = next_++;
    ReleaseSRWLockExclusive(&lock_);
    work.RunBand(band);
    AcquireSRWLockExclusive(&lock_);
    --pending_;
  }
  while (pending_ > 0) SleepConditionVariableSRW(&done_, &lock_, INFINITE, 0);
  work_ = nullptr;
  bands_ = next_ = 0;
  ReleaseSRWLockExclusive(&lock_);
}

void Win32BandPool::Work() {
  AcquireSRWLockExclusive(&lock_);
  for (;;) {
    while (!quit_ && next_ >= bands_) SleepConditionVariableSRW(&wake_, &lock_, INFINITE, 0);
    if (quit_) break;
    const int32_t band = next_++;
    BandWork* work = work_;
    ReleaseSRWLockExclusive(&lock_);
    work->RunBand(band);
    AcquireSRWLockExclusive(&lock_);
    if (--pending_ == 0) WakeAllConditionVariable(&done_);
  }
  ReleaseSRWLockExclusive(&lock_);
}

void Win32BandPool::Stop() {
  if (count_ == 0) return;
  AcquireSRWLockExclusive(&lock_);
  quit_ = true;
  ReleaseSRWLockExclusive(&lock_);
  WakeAllConditionVariable(&wake_);
  WaitForMultipleObjects(static_cast<DWORD>(count_), threads_, TRUE, INFINITE);
  for (int32_t i = 0; i < count_; ++i) {
    CloseHandle(threads_[i]);
    threads_[i] = nullptr;
  }
  count_ = 0;
  AcquireSRWLockExclusive(&lock_);
  quit_ = false;
  ReleaseSRWLockExclusive(&lock_);
}

int32_t UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<int32_t>(1, static_cast<int32_t>(info.dwNumberOfProcessors));
  }
  int32_t count = 0;
  for (; process; process &= process - 1) ++count;
  return count;
}

int32_t ForcedBandsFromEnvironment() {
  char text[16];
  const DWORD length = GetEnvironmentVariableA("CORVANTIS_THREADS", text, sizeof text);
  if (length == 0 || length >= sizeof text) return 0;  // unset, or no count that long
  return ForcedBandsOf(text);
}

}  // namespace corvantis
