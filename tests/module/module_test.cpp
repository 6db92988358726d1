/*
 * Brackets each test with CanUnloadNow checks, so whatever a test takes from the DLL must be
 * released before TearDown.
 */
#include "tests/module/module_test.h"

namespace corvantis::testing {

void ModuleTest::SetUp() {
  ASSERT_NE(Dll().Module(), nullptr) << "cannot load " << Dll().Path();
  ASSERT_EQ(Dll().CanUnloadNow(), S_OK) << "an earlier test left an object of the DLL alive";
}

void ModuleTest::TearDown() {
  EXPECT_EQ(Dll().CanUnloadNow(), S_OK) << "an object of the DLL or a server lock is left";
}

}  // namespace corvantis::testing
