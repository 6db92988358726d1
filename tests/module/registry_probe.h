// Reading back what registration left: registry values under
// HKEY_CLASSES_ROOT, the filters the platform's filter mapper finds, and
// running the platform's regsvr32 on the DLL.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace corvantis::testing {

// The registry view a key is read in: this program's own, or that of the
// 32-bit or the 64-bit programs of a 64-bit Windows.
enum class RegistryView { kOwn, k32Bit, k64Bit };

// A REG_SZ value (null name: the default value); false when the key or the
// value is missing or not REG_SZ. `bytes` receives the data length.
bool ReadRegistryText(const std::string& key, const char* name, std::string* text,
                      DWORD* bytes = nullptr, RegistryView view = RegistryView::kOwn);
bool RegistryKeyExists(const std::string& key, RegistryView view = RegistryView::kOwn);

// regsvr32 /s [/u] on `path`; its exit code, or -1 when it could not be run
// or did not end within the time allowed. `regsvr32` names the program: by
// default the one of this program's bitness.
int RunRegsvr32(const std::string& path, bool unregister,
                const std::string& regsvr32 = "regsvr32.exe");

// What the filter mapper knows of one filter.
struct MappedFilter {
  std::wstring friendlyName;
  std::vector<BYTE> filterData;
};

// The filters of class `clsid` that IFilterMapper2::EnumMatchingFilters
// finds for at least `merit`, an input pin taking `inputMajor` and an
// output pin giving `outputMajor` (both with subtype RGB24).
std::vector<MappedFilter> MatchingFilters(const CLSID& clsid, DWORD merit, const GUID& inputMajor,
                                          const GUID& outputMajor);

// One pin of a filter mapper record (the binary form of REGFILTER2).
struct MappedPin {
  DWORD flags;  // REG_PINFLAG_B_*
  DWORD instances;
  std::vector<GUID> majorTypes;
  std::vector<GUID> minorTypes;
};
struct MappedRecord {
  DWORD version = 0;
  DWORD merit = 0;
  std::vector<MappedPin> pins;
};
// Parses the record, with every offset checked; false when it is malformed.
bool ParseFilterData(const std::vector<BYTE>& data, MappedRecord* record);

}  // namespace corvantis::testing
