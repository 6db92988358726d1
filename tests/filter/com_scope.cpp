/*
 * Joins the multithreaded apartment and notes the live object count, then on destruction expects
 * that count again before leaving COM, if joining had succeeded.
 */
#include "tests/filter/com_scope.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include "framework/unknown.h"

namespace corvantis::testing {

ComScope::ComScope() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  initialised_ = SUCCEEDED(hr);
  EXPECT_TRUE(initialised_) << std::hex << hr;
  baseline_ = ActiveObjectCount();
}

ComScope::~ComScope() {
  EXPECT_EQ(ActiveObjectCount(), baseline_) << "framework objects still alive";
  if (initialised_) CoUninitialize();
}

}  // namespace corvantis::testing
