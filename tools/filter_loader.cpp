/*
 * Obtains a COM filter from a DLL the caller names or from the registered class, and turns HRESULT
 * codes into readable text. Open settles the route by leaving the factory pointer set or null, and
 * Create follows it. When a DLL is wanted, Open must therefore succeed first: after a failed Open,
 * Create would ask for the registered class.
 */
#include "tools/filter_loader.h"

#include <cstdio>

#include <corvantis/corvantis.h>

#include "tools/image_file.h"

namespace corvantis::host {

FilterLoader::~FilterLoader() {
  // The factory's code lives in the DLL, so it is released before the DLL is unloaded.
  if (factory_) factory_->Release();
  if (module_) FreeLibrary(module_);
}

bool FilterLoader::Open(const std::wstring& dllPath, std::string* error) {
  if (dllPath.empty()) return true;
  module_ = LoadLibraryW(dllPath.c_str());
  if (!module_) {
    *error = "cannot load the filter DLL '" + PrintablePath(dllPath) + "'";
    return false;
  }
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto entry = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
  if (!entry) {
    *error = "'" + PrintablePath(dllPath) + "' exports no DllGetClassObject";
    return false;
  }
  const HRESULT hr = entry(CLSID_Corvantis, IID_IClassFactory, reinterpret_cast<void**>(&factory_));
  if (FAILED(hr) || !factory_) {
    // Whatever the failed call left here must be neither used by Create nor released by the
    // destructor. The module stays loaded until the destructor runs.
    factory_ = nullptr;
    *error = "'" + PrintablePath(dllPath) + "' has no Corvantis class factory (" +
             DescribeHresult(hr) + ")";
    return false;
  }
  return true;
}

HRESULT FilterLoader::Create(IBaseFilter** filter) {
  if (factory_) return factory_->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
  return CoCreateInstance(CLSID_Corvantis, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(filter));
}

std::string DescribeHresult(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  // The system's text, or that of the platform's DirectShow runtime for
  // its own codes.
  char text[256] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(hr), 0, text, sizeof text, nullptr);
  if (length == 0) {
    // Finds the DLL only if the process has already loaded it, and adds no reference, so there is
    // nothing to free.
    if (HMODULE quartz = GetModuleHandleW(L"quartz.dll")) {
      length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, quartz,
                              static_cast<DWORD>(hr), 0, text, sizeof text, nullptr);
    }
  }
  std::string words(text, length);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' ||
                            words.back() == ' ' || words.back() == '.')) {
    words.pop_back();
  }
  if (words.empty()) return std::string("error ") + code;
  // Lowers a leading capital so the text fits mid-sentence, unless a second capital follows:
  // "Access" becomes "access", "RPC" stays.
  if (words[0] >= 'A' && words[0] <= 'Z' && !(words.size() > 1 && words[1] >= 'A' && words[1] <= 'Z')) {
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  }
  return words + ", " + code;
}

}  // namespace corvantis::host
