/*
 * Reads back what registration wrote and runs regsvr32 to change it. Registry reads go through
 * HKEY_CLASSES_ROOT in a chosen view, while mapper entries are enumerated as monikers and narrowed
 * to one class. The raw FilterData bytes collected there are what ParseFilterData later decodes,
 * with bounds-checked reads. The mapper query needs COM initialised on the calling thread.
 */
#include "tests/module/registry_probe.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstring>

#include "framework/com_ptr.h"
#include "framework/platform.h"

namespace corvantis::testing {

namespace {

// The WOW64 flags select a view whatever the bitness of this process; without one, the read
// follows the process's own view.
REGSAM AccessIn(RegistryView view) {
  switch (view) {
    case RegistryView::k32Bit: return KEY_READ | KEY_WOW64_32KEY;
    case RegistryView::k64Bit: return KEY_READ | KEY_WOW64_64KEY;
    case RegistryView::kOwn: break;
  }
  return KEY_READ;
}

}  // namespace

bool ReadRegistryText(const std::string& key, const char* name, std::string* text, DWORD* bytes,
                      RegistryView view) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, AccessIn(view), &handle) != ERROR_SUCCESS) {
    return false;
  }
  char data[1024] = {};
  // One byte is held back so the zero-filled buffer stays terminated even if the value was stored
  // without its zero. Data over 1023 bytes makes the query fail, and the function returns false.
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
  if (bytes) *bytes = size;
  *text = data;
  return true;
}

bool RegistryKeyExists(const std::string& key, RegistryView view) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, AccessIn(view), &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

int RunRegsvr32(const std::string& path, bool unregister, const std::string& regsvr32) {
  // Both paths are quoted because they may contain spaces, and /s suppresses the message boxes
  // that would otherwise keep the process waiting for a user.
  std::string command =
      "\"" + regsvr32 + "\" /s " + (unregister ? "/u " : "") + "\"" + path + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  // Stays -1 on a timeout: the exit code 1 given to TerminateProcess is never read back.
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

namespace {

bool ReadBag(IPropertyBag* bag, const wchar_t* name, VARIANT* value) {
  // Initialising first leaves an empty VARIANT after a failed read, so callers may clear it either
  // way. It releases nothing, so a reused VARIANT must be cleared beforehand.
  VariantInit(value);
  return SUCCEEDED(bag->Read(name, value, nullptr));
}

}  // namespace

std::vector<MappedFilter> MatchingFilters(const CLSID& clsid, DWORD merit, const GUID& inputMajor,
                                          const GUID& outputMajor) {
  std::vector<MappedFilter> found;
  ComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFilterMapper2, mapper.put_void()))) {
    return found;
  }
  // Types are passed as major and subtype pairs, so these two GUIDs count as one type in the call
  // below.
  const GUID inputTypes[2] = {inputMajor, MEDIASUBTYPE_RGB24};
  const GUID outputTypes[2] = {outputMajor, MEDIASUBTYPE_RGB24};
  ComPtr<IEnumMoniker> monikers;
  // No match gives S_FALSE, not an error, so the comparison with S_OK returns the empty list for
  // that as well.
  if (mapper->EnumMatchingFilters(monikers.put(), 0, FALSE, merit, TRUE, 1, inputTypes, nullptr,
                                  nullptr, FALSE, TRUE, 1, outputTypes, nullptr,
                                  nullptr) != S_OK) {
    return found;
  }
  for (;;) {
    ComPtr<IMoniker> moniker;
    if (monikers->Next(1, moniker.put(), nullptr) != S_OK) break;
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void()))) continue;
    VARIANT value;
    if (!ReadBag(bag.get(), L"CLSID", &value)) continue;
    CLSID seen = GUID_NULL;
    const bool ours = value.vt == VT_BSTR && SUCCEEDED(CLSIDFromString(value.bstrVal, &seen)) &&
                      seen == clsid;
    // Cleared before the class test so that skipped filters release their string too, and the
    // variable is ready for the next property.
    VariantClear(&value);
    if (!ours) continue;
    MappedFilter filter;
    if (ReadBag(bag.get(), L"FriendlyName", &value) && value.vt == VT_BSTR) {
      filter.friendlyName = value.bstrVal;
    }
    VariantClear(&value);
    if (ReadBag(bag.get(), L"FilterData", &value) && value.vt == (VT_ARRAY | VT_UI1)) {
      void* bytes = nullptr;
      if (SUCCEEDED(SafeArrayAccessData(value.parray, &bytes))) {
        const ULONG length = value.parray->rgsabound[0].cElements;
        filter.filterData.assign(static_cast<BYTE*>(bytes), static_cast<BYTE*>(bytes) + length);
        // The array must be unlocked before VariantClear, which cannot destroy a locked one.
        SafeArrayUnaccessData(value.parray);
      }
    }
    VariantClear(&value);
    found.push_back(filter);
  }
  return found;
}

namespace {

class Reader {
 public:
  explicit Reader(const std::vector<BYTE>& data) : data_(data) {}
  bool Dword(size_t at, DWORD* value) const {
    // Testing the offset first keeps the unsigned subtraction from wrapping. With 22 bytes and
    // offset 20, 2 remain, fewer than the 4 needed, so the read is refused.
    if (at > data_.size() || data_.size() - at < sizeof(DWORD)) return false;
    std::memcpy(value, data_.data() + at, sizeof(DWORD));
    return true;
  }
  // The offset comes from the record itself and counts from the start of the data.
  bool Guid(DWORD at, GUID* value) const {
    if (at > data_.size() || data_.size() - at < sizeof(GUID)) return false;
    std::memcpy(value, data_.data() + at, sizeof(GUID));
    return true;
  }

 private:
  const std::vector<BYTE>& data_;
};

}  // namespace

bool ParseFilterData(const std::vector<BYTE>& data, MappedRecord* record) {
  // Header: version, merit, pin count, reserved. Then per pin: a tag,
  // flags, instances, type count, medium count, category offset, followed
  // by its types: a tag, reserved, major and minor type offsets.
  const Reader read(data);
  DWORD pins = 0;
  if (!read.Dword(0, &record->version) || !read.Dword(4, &record->merit) || !read.Dword(8, &pins)) {
    return false;
  }
  if (pins > 64) return false;
  // The header takes 16 bytes, a pin 24 and a type 16. With one type per pin, the first pin is at
  // 16, its type at 40 and the second pin at 56.
  size_t at = 16;
  for (DWORD p = 0; p < pins; ++p) {
    MappedPin pin{};
    DWORD types = 0, mediums = 0, category = 0;
    // Records with mediums are refused because nothing here steps over medium entries.
    if (!read.Dword(at + 4, &pin.flags) || !read.Dword(at + 8, &pin.instances) ||
        !read.Dword(at + 12, &types) || !read.Dword(at + 16, &mediums) ||
        !read.Dword(at + 20, &category) || types > 64 || mediums != 0) {
      return false;
    }
    at += 24;
    for (DWORD t = 0; t < types; ++t) {
      DWORD major = 0, minor = 0;
      GUID majorType, minorType;
      if (!read.Dword(at + 8, &major) || !read.Dword(at + 12, &minor) ||
          !read.Guid(major, &majorType) || !read.Guid(minor, &minorType)) {
        return false;
      }
      pin.majorTypes.push_back(majorType);
      pin.minorTypes.push_back(minorType);
      at += 16;
    }
    // Pins are appended, so the caller passes an empty record; after a false return it may hold
    // the pins read so far.
    record->pins.push_back(pin);
  }
  return true;
}

}  // namespace corvantis::testing
