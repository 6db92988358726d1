// The module's data: the factory templates, each naming a creation function
// and the setup records from which registration fills the filter mapper.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "framework/setup_data.h"
#include "framework/unknown.h"

namespace corvantis {

// Makes one object, aggregated by `outer` when it is not null. Returns null
// for lack of memory; may store a failure through `hr`.
using LPFNNewCOMObject = CUnknown*(WINAPI*)(IUnknown* outer, HRESULT* hr);
// Called at process attach (TRUE) and detach (FALSE).
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  bool IsClassID(REFCLSID clsid) const { return IsEqualCLSID(*m_ClsID, clsid) != FALSE; }
  CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr) const { return m_lpfnNew(outer, hr); }
};

// The classes this module serves, in lookup and registration order.
extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;

}  // namespace corvantis
