// The five entry points of the in-process server.
#include <windows.h>
#include <objbase.h>

#include <new>

#include "module/class_factory.h"
#include "module/dll_entry.h"
#include "module/dll_registration.h"
#include "module/setup_records.h"

using namespace corvantis;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(instance, reason, reserved);
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The interface is checked before the class, so an unsupported riid gives E_NOINTERFACE even
  // when the class is unknown as well.
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    if (!g_Templates[i].IsClassID(rclsid)) continue;
    CClassFactory* factory = new (std::nothrow) CClassFactory(&g_Templates[i]);
    if (!factory) return E_OUTOFMEMORY;
    *ppv = static_cast<IClassFactory*>(factory);
    // The factory starts at a count of zero; this reference belongs to the caller, whose last
    // Release deletes the factory.
    factory->AddRef();
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
  // Factories count as active objects, so a client holding nothing but a factory keeps the module
  // loaded, and so does a server lock with no object alive.
  return (CClassFactory::ServerLockCount() > 0 || ActiveObjectCount() != 0) ? S_FALSE : S_OK;
}

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
