/*
 * Opens one GDI+ session through a global gtest environment before the first test and closes it
 * after the last, with stop and restart allowed in between.
 */
#include "tests/backends/gdiplus_session.h"

#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

namespace corvantis::testing {
namespace {

ULONG_PTR token = 0;
bool started = false;

bool Start() {
  Gdiplus::GdiplusStartupInput input;
  started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  return started;
}

class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(Start()) << "GdiplusStartup failed"; }
  void TearDown() override { StopGdiplus(); }
};

// gtest_main runs the tests; the environment is registered before it starts.
::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace

bool GdiplusStarted() { return started; }

bool StopGdiplus() {
  // False here means the session was already closed; TearDown meets this after a test that stopped
  // it without restarting.
  if (!started) return false;
  Gdiplus::GdiplusShutdown(token);
  started = false;
  return true;
}

bool RestartGdiplus() { return started || Start(); }

}  // namespace corvantis::testing
