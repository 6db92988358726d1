/*
 * Brackets each test with COM start-up and shut-down, and compares the count of live framework
 * objects before and after it.
 */
#include "tests/support/com_test.h"

#include <objbase.h>

#include "framework/unknown.h"

namespace corvantis::testing {

void ComTest::SetUp() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  // Reached only on success, so TearDown skips CoUninitialize when CoInitializeEx failed.
  comReady_ = true;
  baselineObjects_ = ActiveObjectCount();
}

void ComTest::TearDown() {
  EXPECT_EQ(ActiveObjectCount(), baselineObjects_) << "framework objects still alive";
  if (comReady_) CoUninitialize();
}

ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace corvantis::testing
