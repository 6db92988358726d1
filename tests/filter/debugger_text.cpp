/*
 * A vectored handler, which is process-wide and has no context argument, finds the live capture
 * through g_capture and appends each text to it. It runs on whichever thread wrote the text, so
 * Append and the readers share one lock.
 */
#include "tests/filter/debugger_text.h"

#include <cstring>

namespace corvantis::testing {
namespace {

DebuggerTextCapture* volatile g_capture = nullptr;

}  // namespace

const char kSwappedSizeText[] = "put_Size() called with swapped x, y\n";

DebuggerTextCapture::DebuggerTextCapture() {
  InitializeCriticalSection(&lock_);
  // Set before the handler is registered, so that even the first text finds its capture.
  g_capture = this;
  handle_ = AddVectoredExceptionHandler(1, &DebuggerTextCapture::Handler);
}

DebuggerTextCapture::~DebuggerTextCapture() {
  // Unregistered before the pointer and the lock go, since Handler uses both.
  if (handle_) RemoveVectoredExceptionHandler(handle_);
  g_capture = nullptr;
  DeleteCriticalSection(&lock_);
}

LONG CALLBACK DebuggerTextCapture::Handler(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  DebuggerTextCapture* capture = g_capture;
  if (!capture || record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // [0] is the length with the terminating zero, [1] the text.
  const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
  const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  // A text of 5 characters arrives with length 6 and 5 are appended. The test for zero keeps the
  // subtraction from wrapping to a huge size_t.
  capture->Append(text, length > 0 ? length - 1 : 0);
  // Taken as handled, as a debugger would: the system writes nothing more.
  return EXCEPTION_CONTINUE_EXECUTION;
}

void DebuggerTextCapture::Append(const char* text, size_t length) {
  EnterCriticalSection(&lock_);
  if (text) text_.append(text, length);
  // Counts calls, not characters: a null or empty text is a message too.
  ++messages_;
  LeaveCriticalSection(&lock_);
}

std::string DebuggerTextCapture::Text() const {
  EnterCriticalSection(&lock_);
  std::string copy = text_;
  LeaveCriticalSection(&lock_);
  return copy;
}

int DebuggerTextCapture::Messages() const {
  EnterCriticalSection(&lock_);
  const int count = messages_;
  LeaveCriticalSection(&lock_);
  return count;
}

void DebuggerTextCapture::Clear() {
  EnterCriticalSection(&lock_);
  text_.clear();
  messages_ = 0;
  LeaveCriticalSection(&lock_);
}

}  // namespace corvantis::testing
