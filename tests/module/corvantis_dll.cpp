/*
 * Loads the DLL at run time and forwards calls to its entry points. The sole instance is built on
 * the first Get: the path is formed, the module loaded, then the exports looked up. A failed load
 * or lookup leaves a null pointer, which the forwarding methods answer with E_UNEXPECTED.
 */
#include "tests/module/corvantis_dll.h"

#include <objbase.h>

namespace corvantis::testing {
namespace {

std::string BesideThisProgram(const char* name) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, length);
  const size_t slash = path.find_last_of("\\/");
  // The separator is kept: for C:\t\a.exe the last one is at 4, so five characters, C:\t\, precede
  // the name. Without one, the bare name is returned.
  return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + name;
}

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

}  // namespace

CorvantisDll& CorvantisDll::Get() {
  static CorvantisDll dll;
  return dll;
}

CorvantisDll::CorvantisDll() : path_(BesideThisProgram(CORVANTIS_DLL_NAME)) {
  module_ = LoadLibraryA(path_.c_str());
  getClassObject_ = Export<GetClassObjectFn>(module_, "DllGetClassObject");
  canUnloadNow_ = Export<NoArgumentFn>(module_, "DllCanUnloadNow");
  registerServer_ = Export<NoArgumentFn>(module_, "DllRegisterServer");
  unregisterServer_ = Export<NoArgumentFn>(module_, "DllUnregisterServer");
}

HRESULT CorvantisDll::GetClassObject(REFCLSID clsid, REFIID iid, void** object) const {
  return getClassObject_ ? getClassObject_(clsid, iid, object) : E_UNEXPECTED;
}

HRESULT CorvantisDll::CanUnloadNow() const { return canUnloadNow_ ? canUnloadNow_() : E_UNEXPECTED; }

HRESULT CorvantisDll::RegisterServer() const {
  return registerServer_ ? registerServer_() : E_UNEXPECTED;
}

HRESULT CorvantisDll::UnregisterServer() const {
  return unregisterServer_ ? unregisterServer_() : E_UNEXPECTED;
}

ComPtr<IClassFactory> CorvantisDll::Factory() const {
  ComPtr<IClassFactory> factory;
  // The result is dropped, so callers such as Create test the pointer instead.
  GetClassObject(kCorvantisClsid, IID_IClassFactory, factory.put_void());
  return factory;
}

}  // namespace corvantis::testing
