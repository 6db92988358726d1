/*
 * Stands in for the system's filter mappers within this process and writes down the calls made to
 * them. The constructor registers a class factory for each mapper class; a factory creates a
 * RecordingMapper2 or RecordingMapper1, whose methods turn their call into one line of text and
 * pass it to MapperScript::Log. Log stores the line and returns the result the test has set for
 * that method. Factories and mappers share one script, which none of them owns and which must
 * outlive them.
 */
#include "tests/module/recording_filter_mapper.h"

#include <cstdio>

namespace corvantis::testing {

std::string GuidText(const GUID* guid) {
  if (!guid) return "null";
  // A GUID in braces takes 38 characters and the terminator, so 40 is enough for both buffers.
  wchar_t wide[40];
  StringFromGUID2(*guid, wide, 40);
  char text[40];
  std::snprintf(text, sizeof text, "%ls", wide);
  return text;
}

namespace {

std::string Text(const wchar_t* text) {
  if (!text) return "null";
  char narrow[260];
  std::snprintf(narrow, sizeof narrow, "%ls", text);
  return narrow;
}

// Eight digits with leading zeros, so 0x200000 reads 00200000, the merit the tests expect.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
  return text;
}

// The pins of a version 1 REGFILTER2, one line each.
std::string PinsText(const REGFILTER2* filter) {
  std::string text;
  for (ULONG p = 0; p < filter->cPins; ++p) {
    const REGFILTERPINS& pin = filter->rgPins[p];
    text += " | pin " + Text(pin.strName) + " rendered " + std::to_string(pin.bRendered) +
            " output " + std::to_string(pin.bOutput) + " zero " + std::to_string(pin.bZero) +
            " many " + std::to_string(pin.bMany) + " connects " + GuidText(pin.clsConnectsToFilter) +
            " " + Text(pin.strConnectsToPin);
    for (UINT t = 0; t < pin.nMediaTypes; ++t) {
      text += " type " + GuidText(pin.lpMediaType[t].clsMajorType) + " " +
              GuidText(pin.lpMediaType[t].clsMinorType);
    }
  }
  return text;
}

// The IUnknown part both mappers share. The class derived from it names its interface through
// Iid(), and a query for anything but that or IUnknown ends in E_NOINTERFACE with *ppv cleared.
template <typename Interface>
class RecordingMapperBase : public Interface {
 public:
  explicit RecordingMapperBase(MapperScript* script) : script_(script) {}
  virtual ~RecordingMapperBase() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == Iid()) {
      *ppv = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG count = InterlockedDecrement(&count_);
    // The virtual destructor lets this delete destroy the derived mapper. The local count is
    // returned because count_ is gone by then.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

 protected:
  virtual const IID& Iid() const = 0;
  MapperScript* const script_;

 private:
  // Starts at 0, so whoever creates a mapper must take a reference before the first query and
  // release.
  volatile LONG count_ = 0;
};

class RecordingMapper2 final : public RecordingMapperBase<IFilterMapper2> {
 public:
  using RecordingMapperBase::RecordingMapperBase;
  HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID, DWORD, LPCWSTR) override {
    return script_->Log("CreateCategory", "CreateCategory");
  }
  HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                             REFCLSID filter) override {
    return script_->Log("UnregisterFilter", "UnregisterFilter(" + GuidText(category) + ", " +
                                                Text(instance) + ", " + GuidText(&filter) + ")");
  }
  HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID clsid, LPCWSTR name, IMoniker** moniker,
                                           const CLSID* category, LPCOLESTR instance,
                                           const REGFILTER2* filter) override {
    std::string call = "RegisterFilter(" + GuidText(&clsid) + ", " + Text(name) + ", " +
                       (moniker ? "moniker" : "null") + ", " + GuidText(category) + ", " +
                       Text(instance) + ", ";
    if (filter) {
      call += "version " + std::to_string(filter->dwVersion) + " merit " + Hex(filter->dwMerit) +
              " pins " + std::to_string(filter->cPins) + ")";
      // REGFILTER2 holds a union chosen by its version: only version 1 has its pins in rgPins, so
      // those of another version must not be read through PinsText.
      if (filter->dwVersion == 1) call += PinsText(filter);
    } else {
      call += "null)";
    }
    return script_->Log("RegisterFilter", call);
  }
  HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker** e, DWORD, BOOL, DWORD, BOOL, DWORD,
                                                const GUID*, const REGPINMEDIUM*, const CLSID*, BOOL,
                                                BOOL, DWORD, const GUID*, const REGPINMEDIUM*,
                                                const CLSID*) override {
    // The log may still return S_OK, so the caller must not be left with an unset pointer.
    if (e) *e = nullptr;
    return script_->Log("EnumMatchingFilters", "EnumMatchingFilters");
  }

 protected:
  const IID& Iid() const override { return IID_IFilterMapper2; }
};

class RecordingMapper1 final : public RecordingMapperBase<IFilterMapper> {
 public:
  using RecordingMapperBase::RecordingMapperBase;
  HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) override {
    return script_->Log("RegisterFilter", "RegisterFilter(" + GuidText(&clsid) + ", " + Text(name) +
                                              ", " + Hex(merit) + ")");
  }
  HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override {
    return script_->Log("RegisterFilterInstance", "RegisterFilterInstance");
  }
  HRESULT STDMETHODCALLTYPE RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output,
                                        BOOL zero, BOOL many, CLSID connectsToFilter,
                                        LPCWSTR connectsToPin) override {
    // connectsToFilter comes by value, so GUID_NULL reads as a GUID in braces, never as null; only
    // the two names can be null.
    return script_->Log("RegisterPin", "RegisterPin(" + GuidText(&filter) + ", " + Text(name) + ", " +
                                           std::to_string(rendered) + ", " + std::to_string(output) +
                                           ", " + std::to_string(zero) + ", " + std::to_string(many) +
                                           ", " + GuidText(&connectsToFilter) + ", " +
                                           Text(connectsToPin) + ")");
  }
  HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID filter, LPCWSTR pin, CLSID major, CLSID minor) override {
    return script_->Log("RegisterPinType", "RegisterPinType(" + GuidText(&filter) + ", " + Text(pin) +
                                               ", " + GuidText(&major) + ", " + GuidText(&minor) + ")");
  }
  HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID filter) override {
    return script_->Log("UnregisterFilter", "UnregisterFilter(" + GuidText(&filter) + ")");
  }
  HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID) override {
    return script_->Log("UnregisterFilterInstance", "UnregisterFilterInstance");
  }
  HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID, LPCWSTR) override {
    return script_->Log("UnregisterPin", "UnregisterPin");
  }
  HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters** e, DWORD, BOOL, CLSID, CLSID, BOOL,
                                                BOOL, CLSID, CLSID) override {
    if (e) *e = nullptr;
    return script_->Log("EnumMatchingFilters", "EnumMatchingFilters");
  }

 protected:
  const IID& Iid() const override { return IID_IFilterMapper; }
};

}  // namespace

// The call is stored before its result is looked up, so a failing call shows in calls too. The key
// is the bare method name: with RegisterPinType set to E_ACCESSDENIED, each RegisterPinType call
// fails whatever its arguments, while RegisterPin returns S_OK as long as it has no entry.
HRESULT MapperScript::Log(const std::string& name, const std::string& call) {
  calls.push_back(call);
  const auto found = results.find(name);
  return found == results.end() ? S_OK : found->second;
}

// Unlike the mappers, a factory does not delete itself at 0: RecordingFilterMappers owns both and
// deletes them, so Release only counts.
class RecordingFilterMappers::Factory final : public IClassFactory {
 public:
  Factory(MapperScript* script, bool second) : script_(script), second_(second) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&count_)); }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Read at each creation, so a test can make a mapper unavailable, or available again, between
    // two calls into the DLL.
    const HRESULT creation = second_ ? script_->mapper2Creation : script_->mapper1Creation;
    if (FAILED(creation)) return creation;
    IUnknown* mapper = second_ ? static_cast<IUnknown*>(new RecordingMapper2(script_))
                               : static_cast<IUnknown*>(new RecordingMapper1(script_));
    // This reference keeps the mapper alive through the query. On success the count runs 1, 2, 1
    // and the caller holds the last one; for an unknown riid it drops from 1 to 0 and the mapper
    // deletes itself.
    mapper->AddRef();
    const HRESULT hr = mapper->QueryInterface(riid, ppv);
    mapper->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  LONG References() const { return count_; }

 private:
  MapperScript* const script_;
  const bool second_;
  volatile LONG count_ = 0;
};

RecordingFilterMappers::RecordingFilterMappers(MapperScript* script)
    : factory2_(new Factory(script, true)), factory1_(new Factory(script, false)) {
  // Class objects registered in this process come before the classes in the registry, so creating
  // a filter mapper here leads to these factories.
  CoRegisterClassObject(CLSID_FilterMapper2, factory2_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &cookie2_);
  CoRegisterClassObject(CLSID_FilterMapper, factory1_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &cookie1_);
}

RecordingFilterMappers::~RecordingFilterMappers() {
  // Revoking makes COM let go of the factories, so it has to come before the deletes; a cookie of
  // 0 means there is nothing to revoke.
  if (cookie2_) CoRevokeClassObject(cookie2_);
  if (cookie1_) CoRevokeClassObject(cookie1_);
  delete factory2_;
  delete factory1_;
}

}  // namespace corvantis::testing
