// The fixed cost per frame of starting and joining bands under Wine: T
// bands of 50 microseconds of spinning each, run by the filter's pool (SRW lock and condition
// variables), by a pool on events and by a pool on WaitOnAddress. Prints
//   sync KIND T US    (microseconds per frame past the 50 of one band, best
//                      of rounds taken in turn)
// for frames back to back, and for the filter's pool also
//   sync srw-condition-idle T US
// for frames a millisecond apart, when its threads have stopped spinning
// and sleep (and the same for WaitOnAddress, whose threads always sleep).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "filter/band_pool.h"

namespace corvantis::bench {
namespace {

constexpr double kBandMicroseconds = 50;

// Spins for kBandMicroseconds: long enough that every thread takes a band.
class Spin final : public BandWork {
 public:
  Spin() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticks_ = static_cast<LONGLONG>(kBandMicroseconds * 1e-6 * static_cast<double>(frequency.QuadPart));
  }
  void RunBand(int32_t) override {
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    do {
      QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < ticks_);
  }

 private:
  LONGLONG ticks_ = 0;
};

// Workers each woken by an auto-reset event of their own; the last band
// done sets the caller's event. Every wait goes through the wineserver.
class EventPool final : public BandPool {
 public:
  explicit EventPool(int32_t workers) : done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    for (int32_t i = 0; i < workers; ++i) {
      starts_.push_back(CreateEventW(nullptr, FALSE, FALSE, nullptr));
      threads_.push_back(CreateThread(nullptr, 0, &Main, this, 0, nullptr));
    }
  }
  ~EventPool() override {
    quit_ = true;
    for (HANDLE e : starts_) SetEvent(e);
    WaitForMultipleObjects(static_cast<DWORD>(threads_.size()), threads_.data(), TRUE, INFINITE);
    for (HANDLE h : threads_) CloseHandle(h);
    for (HANDLE e : starts_) CloseHandle(e);
    CloseHandle(done_);
  }
  void Run(int32_t bands, BandWork& work) override {
    work_ = &work;
    bands_ = bands;
    next_ = 0;
    pending_ = bands;
    for (HANDLE e : starts_) SetEvent(e);
    Claim();
    WaitForSingleObject(done_, INFINITE);
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* pool = static_cast<EventPool*>(self);
    const size_t index = pool->joined_++;
    for (;;) {
      WaitForSingleObject(pool->starts_[index], INFINITE);
      if (pool->quit_) return 0;
      pool->Claim();
    }
  }
  void Claim() {
    for (LONG band; (band = InterlockedIncrement(&next_) - 1) < bands_;) {
      work_->RunBand(band);
      if (InterlockedDecrement(&pending_) == 0) SetEvent(done_);
    }
  }
  HANDLE done_;
  std::vector<HANDLE> starts_, threads_;
  BandWork* work_ = nullptr;
  volatile LONG bands_ = 0, next_ = 0, pending_ = 0, joined_ = 0;
  volatile bool quit_ = false;
};

using WaitOnAddressFn = BOOL(WINAPI*)(volatile VOID*, PVOID, SIZE_T, DWORD);
using WakeByAddressFn = VOID(WINAPI*)(PVOID);

// Workers that wait on a generation counter with WaitOnAddress; the last
// band done wakes the caller waiting on the pending count.
class AddressPool final : public BandPool {
 public:
  AddressPool(int32_t workers, WaitOnAddressFn wait, WakeByAddressFn wakeAll)
      : wait_(wait), wakeAll_(wakeAll) {
    for (int32_t i = 0; i < workers; ++i) {
      threads_.push_back(CreateThread(nullptr, 0, &Main, this, 0, nullptr));
    }
  }
  ~AddressPool() override {
    quit_ = true;
    InterlockedIncrement(&generation_);
    wakeAll_(const_cast<LONG*>(&generation_));
    WaitForMultipleObjects(static_cast<DWORD>(threads_.size()), threads_.data(), TRUE, INFINITE);
    for (HANDLE h : threads_) CloseHandle(h);
  }
  void Run(int32_t bands, BandWork& work) override {
    work_ = &work;
    bands_ = bands;
    next_ = 0;
    pending_ = bands;
    InterlockedIncrement(&generation_);
    wakeAll_(const_cast<LONG*>(&generation_));
    Claim();
    for (LONG left; (left = pending_) != 0;) wait_(&pending_, &left, sizeof left, INFINITE);
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* pool = static_cast<AddressPool*>(self);
    LONG seen = 0;
    for (;;) {
      while (pool->generation_ == seen) {
        pool->wait_(&pool->generation_, &seen, sizeof seen, INFINITE);
      }
      seen = pool->generation_;
      if (pool->quit_) return 0;
      pool->Claim();
    }
  }
  void Claim() {
    for (LONG band; (band = InterlockedIncrement(&next_) - 1) < bands_;) {
      work_->RunBand(band);
      if (InterlockedDecrement(&pending_) == 0) wakeAll_(const_cast<LONG*>(&pending_));
    }
  }
  WaitOnAddressFn wait_;
  WakeByAddressFn wakeAll_;
  std::vector<HANDLE> threads_;
  BandWork* work_ = nullptr;
  volatile LONG bands_ = 0, next_ = 0, pending_ = 0, generation_ = 0;
  volatile bool quit_ = false;
};

double MicrosecondsPerFrame(BandPool& pool, int32_t bands) {
  Spin work;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  for (int k = 0; k < 200; ++k) pool.Run(bands, work);
  const int frames = 2000;
  QueryPerformanceCounter(&start);
  for (int k = 0; k < frames; ++k) pool.Run(bands, work);
  QueryPerformanceCounter(&end);
  return 1e6 * static_cast<double>(end.QuadPart - start.QuadPart) /
             static_cast<double>(frequency.QuadPart) / frames -
         kBandMicroseconds;
}

// The same with a millisecond or more between frames: the frames only.
double MicrosecondsPerIdleFrame(BandPool& pool, int32_t bands) {
  Spin work;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  pool.Run(bands, work);
  const int frames = 200;
  LONGLONG ticks = 0;
  for (int k = 0; k < frames; ++k) {
    Sleep(1);
    QueryPerformanceCounter(&start);
    pool.Run(bands, work);
    QueryPerformanceCounter(&end);
    ticks += end.QuadPart - start.QuadPart;
  }
  return 1e6 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart) / frames -
         kBandMicroseconds;
}

int Main() {
  const HMODULE synch = LoadLibraryW(L"kernelbase.dll");
  const auto wait = synch ? reinterpret_cast<WaitOnAddressFn>(
                                reinterpret_cast<void*>(GetProcAddress(synch, "WaitOnAddress")))
                          : nullptr;
  const auto wakeAll = synch ? reinterpret_cast<WakeByAddressFn>(reinterpret_cast<void*>(
                                   GetProcAddress(synch, "WakeByAddressAll")))
                             : nullptr;
  for (int32_t bands : {2, 4, 8}) {
    Win32BandPool srw;
    EventPool events(bands - 1);
    double best[5] = {1e30, 1e30, 1e30, 1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
      best[0] = std::min(best[0], MicrosecondsPerFrame(srw, bands));
      best[3] = std::min(best[3], MicrosecondsPerIdleFrame(srw, bands));
      best[1] = std::min(best[1], MicrosecondsPerFrame(events, bands));
      if (wait && wakeAll) {
        AddressPool address(bands - 1, wait, wakeAll);
        best[2] = std::min(best[2], MicrosecondsPerFrame(address, bands));
        best[4] = std::min(best[4], MicrosecondsPerIdleFrame(address, bands));
      }
    }
    std::printf("sync srw-condition %d %.1f\n", bands, best[0]);
    std::printf("sync srw-condition-idle %d %.1f\n", bands, best[3]);
    std::printf("sync events %d %.1f\n", bands, best[1]);
    if (wait && wakeAll) {
      std::printf("sync wait-on-address %d %.1f\n", bands, best[2]);
      std::printf("sync wait-on-address-idle %d %.1f\n", bands, best[4]);
    } else {
      std::printf("sync wait-on-address %d none (not exported)\n", bands);
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace corvantis::bench

int main() { return corvantis::bench::Main(); }
