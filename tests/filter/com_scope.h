// COM for one test (the multithreaded apartment) and the check that the
// test leaves no framework object of this module alive. Made the first
// member of a fixture, it is set up before the other members and checks
// after they are gone.
#pragma once

#include <windows.h>

namespace corvantis::testing {

class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialised_ = false;
  LONG baseline_ = 0;
};

}  // namespace corvantis::testing
