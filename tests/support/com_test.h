// Fixture and reference-count helpers for tests of COM objects under Wine.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <gtest/gtest.h>

#include "framework/com_ptr.h"

namespace corvantis::testing {

// Each test runs in the multithreaded apartment (the graph's objects and our
// streaming threads call each other directly) and must leave the module's
// count of live framework objects where it found it.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  LONG baselineObjects_ = 0;
  bool comReady_ = false;
};

// The current reference count of `object` (one AddRef and one Release).
ULONG RefCount(IUnknown* object);

// Drops the last reference held by `owner` and reports whether the object is
// gone, i.e. whether nobody else still holds one.
template <typename T>
::testing::AssertionResult ReleaseLast(ComPtr<T>& owner) {
  T* object = owner.detach();
  if (!object) return ::testing::AssertionFailure() << "nothing held";
  const ULONG left = object->Release();
  if (left == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << left << " reference(s) still held by others";
}

}  // namespace corvantis::testing
