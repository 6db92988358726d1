// corvantis.dll, loaded once for the whole run from beside the test
// program, and its five exports.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include "framework/com_ptr.h"

namespace corvantis::testing {

// The class Corvantis publishes, written out here so that the tests check
// the DLL against the published value rather than against its own header.
// {6E2B9C41-3D7A-4F58-A1C6-92D04B7E5F13}
constexpr CLSID kCorvantisClsid = {
    0x6e2b9c41, 0x3d7a, 0x4f58, {0xa1, 0xc6, 0x92, 0xd0, 0x4b, 0x7e, 0x5f, 0x13}};
constexpr char kCorvantisClsidText[] = "{6E2B9C41-3D7A-4F58-A1C6-92D04B7E5F13}";

class CorvantisDll {
 public:
  // Loads the DLL on first use; null module when it cannot be loaded.
  static CorvantisDll& Get();

  HMODULE Module() const { return module_; }
  // The full path the DLL was loaded from.
  const std::string& Path() const { return path_; }

  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const;
  HRESULT CanUnloadNow() const;
  HRESULT RegisterServer() const;
  HRESULT UnregisterServer() const;

  // A factory for the filter's class.
  ComPtr<IClassFactory> Factory() const;
  // A new filter through the factory, or null.
  template <typename T>
  ComPtr<T> Create(REFIID iid) const {
    ComPtr<T> object;
    ComPtr<IClassFactory> factory = Factory();
    if (factory) factory->CreateInstance(nullptr, iid, object.put_void());
    return object;
  }

 private:
  CorvantisDll();

  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using NoArgumentFn = HRESULT(STDAPICALLTYPE*)();

  HMODULE module_ = nullptr;
  std::string path_;
  GetClassObjectFn getClassObject_ = nullptr;
  NoArgumentFn canUnloadNow_ = nullptr;
  NoArgumentFn registerServer_ = nullptr;
  NoArgumentFn unregisterServer_ = nullptr;
};

}  // namespace corvantis::testing
