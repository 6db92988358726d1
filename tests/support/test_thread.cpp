/*
 * Runs a test's function on a Win32 thread and bounds the wait for it. The function lives in a
 * heap State because the thread reads it by pointer and may outlast the TestThread object.
 */
#include "tests/support/test_thread.h"

#include <gtest/gtest.h>

namespace corvantis::testing {

struct TestThread::State {
  std::function<void()> body;
};

namespace {

DWORD WINAPI RunBody(void* parameter) {
  static_cast<std::function<void()>*>(parameter)->operator()();
  return 0;
}

}  // namespace

TestThread::TestThread(std::function<void()> body) : state_(new State{std::move(body)}) {
  thread_ = CreateThread(nullptr, 0, RunBody, &state_->body, 0, nullptr);
  if (!thread_) ADD_FAILURE() << "CreateThread failed: " << GetLastError();
}

TestThread::~TestThread() {
  // No thread was started, so nothing else can be using the state.
  if (!thread_) {
    delete state_;
    return;
  }
  if (Join()) {
    CloseHandle(thread_);
    delete state_;
    return;
  }
  // Still blocked: its state stays allocated for as long as it runs.
  ADD_FAILURE() << "test thread still running after " << kDeadlockTimeoutMs << " ms";
  CloseHandle(thread_);
}

// False means either a timeout or a thread that was never created.
bool TestThread::Join(DWORD timeoutMs) {
  return thread_ && WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0;
}

bool TestThread::Finished() const {
  return thread_ && WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0;
}

bool WaitFor(HANDLE event, DWORD timeoutMs) {
  return WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace corvantis::testing
