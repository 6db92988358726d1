// The fixture of the DLL's tests: COM in the multithreaded apartment, the
// DLL loaded, and at the end no object of the DLL left alive (it may then
// unload) and none of this program's test filters either.
#pragma once

#include <gtest/gtest.h>

#include "tests/filter/com_scope.h"
#include "tests/module/corvantis_dll.h"

namespace corvantis::testing {

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const CorvantisDll& Dll() const { return CorvantisDll::Get(); }

 private:
  ComScope com_;
};

}  // namespace corvantis::testing
