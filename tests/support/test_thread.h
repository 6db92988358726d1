// A Win32 thread for tests that need a second caller (a streaming thread, a
// graph thread). Every wait on it is bounded: a deadlock fails the test
// instead of stalling the run.
#pragma once

#include <windows.h>

#include <functional>

namespace corvantis::testing {

// Long enough for any honest operation under Wine, short enough that a
// deadlock costs a few seconds.
constexpr DWORD kDeadlockTimeoutMs = 5000;

class TestThread {
 public:
  explicit TestThread(std::function<void()> body);
  // Waits at most kDeadlockTimeoutMs; a thread still running then is left
  // alone (and reported), never waited for without bound.
  ~TestThread();
  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;

  // True once the body has returned, waiting at most `timeoutMs`.
  bool Join(DWORD timeoutMs = kDeadlockTimeoutMs);
  bool Finished() const;

 private:
  struct State;
  State* state_;
  HANDLE thread_;
};

// True when `event` is signalled within `timeoutMs`.
bool WaitFor(HANDLE event, DWORD timeoutMs = kDeadlockTimeoutMs);

// A manual-reset Win32 event owned for the scope of a test.
class TestEvent {
 public:
  TestEvent() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~TestEvent() { CloseHandle(handle_); }
  TestEvent(const TestEvent&) = delete;
  TestEvent& operator=(const TestEvent&) = delete;
  void Set() { SetEvent(handle_); }
  void Reset() { ResetEvent(handle_); }
  bool IsSet() const { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }
  bool Wait(DWORD timeoutMs = kDeadlockTimeoutMs) const { return WaitFor(handle_, timeoutMs); }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace corvantis::testing
