#include "module/dll_registration.h"

#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include <cstdio>

#include "framework/com_ptr.h"
#include "module/dll_entry.h"
#include "module/setup_records.h"

namespace corvantis {
namespace {

// What the filter mapper answers for a filter or pin it holds no entry of.
constexpr HRESULT kNoEntry = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_WIN32, ERROR_FILE_NOT_FOUND);
constexpr DWORD kPathChars = MAX_PATH;  // 260

// The code must fit in 16 bits: 5 becomes 0x80070005. Call it only after an error, since 0 would
// become 0x80070000, which is a failure too.
HRESULT FromWin32(DWORD code) { return HRESULT(0x80070000u | code); }

// Replacing or removing an entry that is not there is no failure.
HRESULT NoEntryIsDone(HRESULT hr) { return hr == kNoEntry ? S_OK : hr; }

// "CLSID\{...}" in the text form StringFromGUID2 gives.
void ClassKeyName(const CLSID& clsid, char (&name)[64]) {
  // The GUID text is 38 characters plus the terminator, so 40 suffice. With the six characters of
  // the prefix the key name needs 45 of its 64 bytes.
  wchar_t text[40];
  StringFromGUID2(clsid, text, 40);
  std::snprintf(name, sizeof name, "CLSID\\%ls", text);
}

// Closes a registry key on every way out.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    if (key_) RegCloseKey(key_);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  // Gives out the bare slot without closing a key already held, so each RegKey may be used for one
  // open only.
  HKEY* put() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

HRESULT RegisterComServer(const CFactoryTemplate& t, const wchar_t* modulePath) {
  char keyName[64];
  ClassKeyName(*t.m_ClsID, keyName);
  char name[kPathChars];
  std::snprintf(name, sizeof name, "%ls", t.m_Name);
  char path[kPathChars];
  std::snprintf(path, sizeof path, "%ls", modulePath);

  RegKey classKey;
  // An existing key is opened rather than refused, so registering again overwrites the old values.
  LONG rc = RegCreateKeyA(HKEY_CLASSES_ROOT, keyName, classKey.put());
  if (rc != ERROR_SUCCESS) return FromWin32(DWORD(rc));
  rc = RegSetValueA(classKey.get(), nullptr, REG_SZ, name, DWORD(lstrlenA(name)));
  if (rc != ERROR_SUCCESS) return FromWin32(DWORD(rc));

  RegKey serverKey;
  rc = RegCreateKeyA(classKey.get(), "InprocServer32", serverKey.put());
  if (rc != ERROR_SUCCESS) return FromWin32(DWORD(rc));
  rc = RegSetValueA(serverKey.get(), nullptr, REG_SZ, path, DWORD(lstrlenA(path)));
  if (rc != ERROR_SUCCESS) return FromWin32(DWORD(rc));
  static const char kBoth[] = "Both";
  // This call counts the terminator, so "Both" is 5 bytes; the RegSetValueA calls above take the
  // length without it.
  rc = RegSetValueExA(serverKey.get(), "ThreadingModel", 0, REG_SZ,
                      reinterpret_cast<const BYTE*>(kBoth), sizeof kBoth);
  if (rc != ERROR_SUCCESS) return FromWin32(DWORD(rc) & 0xFFFF);
  return S_OK;
}

// Deletes `name` under `parent` with all its subkeys.
HRESULT EliminateSubKey(HKEY parent, const char* name) {
  // An empty name would open the parent itself, and the loop would then delete the parent's other
  // subkeys.
  if (!name || !*name) return E_FAIL;
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, name, 0, MAXIMUM_ALLOWED, &key) != ERROR_SUCCESS) return S_OK;
  for (;;) {
    char child[kPathChars];
    DWORD length = kPathChars;
    // Index 0 is right every time, because deleting a child moves the others down. With children A
    // and B, A goes first, B is then found at 0, and the third call finds nothing and ends the
    // loop.
    if (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    EliminateSubKey(key, child);
    // A child that could not be deleted would be found again at index 0.
    HKEY left = nullptr;
    if (RegOpenKeyExA(key, child, 0, MAXIMUM_ALLOWED, &left) == ERROR_SUCCESS) {
      RegCloseKey(left);
      break;
    }
  }
  RegCloseKey(key);
  // RegDeleteKeyA does not delete a key that still has subkeys, which is why the children go
  // first.
  RegDeleteKeyA(parent, name);
  return S_OK;
}

// The filter mapper: IFilterMapper2, or the older IFilterMapper.
struct Mapper {
  ComPtr<IFilterMapper2> mapper2;
  ComPtr<IFilterMapper> mapper1;

  // Tries the older mapper only if the newer one cannot be created. Register and Unregister may
  // run only after this succeeded, since without mapper2 they use mapper1 unchecked.
  HRESULT Create() {
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(mapper2.put()));
    if (SUCCEEDED(hr)) return hr;
    return CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IFilterMapper, reinterpret_cast<void**>(mapper1.put()));
  }

  HRESULT Register(const AMOVIESETUP_FILTER& f) {
    if (mapper2) {
      mapper2->UnregisterFilter(nullptr, nullptr, *f.clsID);
      REGFILTER2 rf2{};
      rf2.dwVersion = 1;
      rf2.dwMerit = f.dwMerit;
      rf2.cPins = f.nPins;
      rf2.rgPins = f.lpPin;
      return NoEntryIsDone(mapper2->RegisterFilter(*f.clsID, f.strName, nullptr, nullptr, nullptr,
                                             &rf2));
    }
    mapper1->UnregisterFilter(*f.clsID);
    HRESULT hr = NoEntryIsDone(mapper1->RegisterFilter(*f.clsID, f.strName, f.dwMerit));
    for (UINT p = 0; SUCCEEDED(hr) && p < f.nPins; ++p) {
      const AMOVIESETUP_PIN& pin = f.lpPin[p];
      hr = NoEntryIsDone(mapper1->RegisterPin(
          *f.clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
          pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
          const_cast<WCHAR*>(pin.strConnectsToPin)));
      for (UINT m = 0; SUCCEEDED(hr) && m < pin.nMediaTypes; ++m) {
        hr = NoEntryIsDone(mapper1->RegisterPinType(*f.clsID, pin.strName,
                                              *pin.lpMediaType[m].clsMajorType,
                                              *pin.lpMediaType[m].clsMinorType));
      }
    }
    return hr;
  }

  HRESULT Unregister(const AMOVIESETUP_FILTER& f) {
    if (mapper2) return NoEntryIsDone(mapper2->UnregisterFilter(nullptr, nullptr, *f.clsID));
    return NoEntryIsDone(mapper1->UnregisterFilter(*f.clsID));
  }
};

// Runs `work` with the filter mapper inside CoInitialize / CoUninitialize.
template <typename Work>
HRESULT WithFilterMapper(Work work) {
  // Only a successful CoInitialize is balanced: a thread already in another
  // apartment keeps it.
  const HRESULT init = CoInitialize(nullptr);
  HRESULT hr;
  {
    // The inner block releases the mapper before CoFreeUnusedLibraries and CoUninitialize run, as
    // no interface pointer may be used after COM is shut down on the thread.
    Mapper mapper;
    hr = mapper.Create();
    if (SUCCEEDED(hr)) {
      for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
        // A template without a filter record is skipped and leaves hr as it was, so the success
        // code of Create can be the final result.
        if (g_Templates[i].m_pAMovieSetup_Filter) hr = work(mapper, *g_Templates[i].m_pAMovieSetup_Filter);
      }
    }
  }
  CoFreeUnusedLibraries();
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

}  // namespace

HRESULT AMovieDllRegisterServer2(BOOL registering) {
  char pathA[kPathChars];
  if (GetModuleFileNameA(ModuleInstance(), pathA, kPathChars) == 0) {
    return FromWin32(GetLastError());
  }
  wchar_t path[kPathChars];
  MultiByteToWideChar(CP_ACP, 0, pathA, -1, path, kPathChars);

  if (registering) {
    for (int i = 0; i < g_cTemplates; ++i) {
      const HRESULT hr = RegisterComServer(g_Templates[i], path);
      if (FAILED(hr)) return hr;
    }
    return WithFilterMapper(
        [](Mapper& mapper, const AMOVIESETUP_FILTER& f) { return mapper.Register(f); });
  }

  const HRESULT hr = WithFilterMapper(
      [](Mapper& mapper, const AMOVIESETUP_FILTER& f) { return mapper.Unregister(f); });
  if (FAILED(hr)) return hr;
  for (int i = 0; i < g_cTemplates; ++i) {
    char keyName[64];
    ClassKeyName(*g_Templates[i].m_ClsID, keyName);
    EliminateSubKey(HKEY_CLASSES_ROOT, keyName);
  }
  return hr;
}

}  // namespace corvantis
