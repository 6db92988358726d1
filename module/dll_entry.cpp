/*
 * Keeps the module handle and runs the templates' optional init routines at process attach and
 * detach.
 */
#include "module/dll_entry.h"

#include "module/setup_records.h"

namespace corvantis {
namespace {
HINSTANCE g_hInst = nullptr;

void CallInitRoutines(BOOL loading) {
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate& t = g_Templates[i];
    if (t.m_lpfnInit) t.m_lpfnInit(loading, t.m_ClsID);
  }
}
}  // namespace

HINSTANCE ModuleInstance() { return g_hInst; }

BOOL WINAPI DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // Thread notifications are not used below, so they are switched off.
      DisableThreadLibraryCalls(instance);
      // Stored before the init routines run, so they can already call ModuleInstance().
      g_hInst = instance;
      CallInitRoutines(TRUE);
      break;
    case DLL_PROCESS_DETACH:
      CallInitRoutines(FALSE);
      break;
    default:
      break;
  }
  return TRUE;
}

}  // namespace corvantis
