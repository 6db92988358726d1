// Makes Corvantis filters through COM: the registered class, or the class
// factory of a DLL loaded from a given path. The host never links the
// filter's code.
#pragma once
#include <string>

#include "framework/platform.h"

namespace corvantis::host {

class FilterLoader {
 public:
  FilterLoader() = default;
  ~FilterLoader();
  FilterLoader(const FilterLoader&) = delete;
  FilterLoader& operator=(const FilterLoader&) = delete;

  // Empty `dllPath`: CoCreateInstance of the registered class. Otherwise the
  // DLL is loaded now and stays loaded until this object goes, which must be
  // after the last filter it made is released.
  bool Open(const std::wstring& dllPath, std::string* error);
  HRESULT Create(IBaseFilter** filter);

 private:
  HMODULE module_ = nullptr;
  IClassFactory* factory_ = nullptr;
};

// The system's words for `hr` and the code after them ("not enough
// memory..., 0x8007000E"); "error 0x80040217" where there are no words.
std::string DescribeHresult(HRESULT hr);

}  // namespace corvantis::host
