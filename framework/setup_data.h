// Filter setup records: what a filter tells the filter mapper about itself
// (its class, name, merit, pins and pin types). A filter returns them from
// GetSetupData; the module's registration walks the same records.
#pragma once

#include "framework/platform.h"

namespace corvantis {

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

}  // namespace corvantis
