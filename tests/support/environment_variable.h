// An environment variable of this process set for one scope: the value that
// was there (or its absence) comes back at the end.
#pragma once

#include <windows.h>

namespace corvantis::testing {

class EnvironmentVariable {
 public:
  // A null value removes the variable for the scope.
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
    const DWORD length = GetEnvironmentVariableA(name_, old_, sizeof old_);
    had_ = length > 0 && length < sizeof old_;
    SetEnvironmentVariableA(name_, value);
  }
  ~EnvironmentVariable() { SetEnvironmentVariableA(name_, had_ ? old_ : nullptr); }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  char old_[256] = {};
  bool had_ = false;
};

}  // namespace corvantis::testing
