// The filter's band pool: workers that spin a moment, then sleep on a
// condition variable, until a frame offers bands to claim; and the counts
// the filter reads from the process.
#include "filter/band_pool.h"

#include <algorithm>

namespace corvantis {

DWORD WINAPI Win32BandPool::WorkerMain(void* pool) {
  Win32BandPool* self = static_cast<Win32BandPool*>(pool);
  self->Work(self->startFrame_.load());
  return 0;
}

void Win32BandPool::Grow(int32_t workers) {
  workers = std::min(workers, kMaxWorkers);
  // No frame is open: the next one opened is the first a new worker serves.
  startFrame_.store(claims_.Frame());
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
  const uint32_t frame = claims_.Open(bands, work);
  // A worker that found no frame under the lock is asleep by now.
  AcquireSRWLockExclusive(&lock_);
  ReleaseSRWLockExclusive(&lock_);
  WakeAllConditionVariable(&wake_);
  claims_.RunBands(frame);
  if (SpinUntil([this] { return claims_.Done(); }, kCallerSpin)) return;
  AcquireSRWLockExclusive(&lock_);
  while (!claims_.Done()) SleepConditionVariableSRW(&done_, &lock_, INFINITE, 0);
  ReleaseSRWLockExclusive(&lock_);
}

void Win32BandPool::Work(uint32_t served) {
  for (;;) {
    if (!SpinUntil([&] { return Woken(served); }, kWorkerSpin)) {
      // Shared: the workers woken together take the lock back together.
      AcquireSRWLockShared(&lock_);
      while (!Woken(served)) {
        SleepConditionVariableSRW(&wake_, &lock_, INFINITE, CONDITION_VARIABLE_LOCKMODE_SHARED);
      }
      ReleaseSRWLockShared(&lock_);
    }
    if (quit_.load()) return;
    served = claims_.Frame();
    if (claims_.RunBands(served)) {
      AcquireSRWLockExclusive(&lock_);
      ReleaseSRWLockExclusive(&lock_);
      WakeAllConditionVariable(&done_);
    }
  }
}

void Win32BandPool::Stop() {
  if (count_ == 0) return;
  AcquireSRWLockExclusive(&lock_);
  quit_.store(true);
  ReleaseSRWLockExclusive(&lock_);
  WakeAllConditionVariable(&wake_);
  WaitForMultipleObjects(static_cast<DWORD>(count_), threads_, TRUE, INFINITE);
  for (int32_t i = 0; i < count_; ++i) {
    CloseHandle(threads_[i]);
    threads_[i] = nullptr;
  }
  count_ = 0;
  quit_.store(false);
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
