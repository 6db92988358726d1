// Registration with the platform's regsvr32: the COM class entries, the
// filter mapper's entry, CoCreateInstance by class, and unregistration.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "framework/platform.h"
#include "tests/module/module_test.h"
#include "tests/module/registry_probe.h"

namespace corvantis::testing {
namespace {

const std::string kClassKey = std::string("CLSID\\") + kCorvantisClsidText;
const std::string kServerKey = kClassKey + "\\InprocServer32";

// Used to compare paths without regard to case. The cast to unsigned char matters because tolower
// is undefined for negative values other than EOF.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class Registration : public ModuleTest {
 protected:
  // Each test starts and ends unregistered.
  void SetUp() override {
    ModuleTest::SetUp();
    // Also run when nothing is registered, so every test relies on unregistering an absent class
    // still exiting with 0.
    ASSERT_EQ(RunRegsvr32(Dll().Path(), true), 0);
  }
  void TearDown() override {
    // A non-fatal check, so the base class teardown still runs when unregistering fails.
    EXPECT_EQ(RunRegsvr32(Dll().Path(), true), 0);
    ModuleTest::TearDown();
  }

  // Checks the class keys first, then the mapper's entry. A failed ASSERT leaves only this helper;
  // the calling test goes on with its next statement.
  void ExpectRegistered() {
    std::string text;
    DWORD bytes = 0;
    ASSERT_TRUE(ReadRegistryText(kClassKey, nullptr, &text));
    EXPECT_EQ(text, "Corvantis");
    ASSERT_TRUE(ReadRegistryText(kServerKey, nullptr, &text));
    EXPECT_EQ(Lower(text), Lower(Dll().Path())) << "the DLL's full path";
    ASSERT_TRUE(ReadRegistryText(kServerKey, "ThreadingModel", &text, &bytes));
    EXPECT_EQ(text, "Both");
    EXPECT_EQ(bytes, 5u) << "the text and its terminating zero";

    const std::vector<MappedFilter> found =
        MatchingFilters(kCorvantisClsid, MERIT_DO_NOT_USE, MEDIATYPE_Video, MEDIATYPE_Video);
    ASSERT_EQ(found.size(), 1u) << "the filter mapper knows the filter once";
    EXPECT_EQ(found[0].friendlyName, L"Corvantis");
    MappedRecord record;
    ASSERT_TRUE(ParseFilterData(found[0].filterData, &record));
    EXPECT_EQ(record.merit, static_cast<DWORD>(MERIT_DO_NOT_USE));
    ASSERT_EQ(record.pins.size(), 2u);
    // "Input" then "Output" (the names are not part of the mapper's record).
    const DWORD flags[2] = {0, REG_PINFLAG_B_OUTPUT};
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(record.pins[p].flags, flags[p]);
      // One major type also guarantees one minor type, since ParseFilterData appends them in
      // pairs; that makes index 0 valid in both lists below.
      ASSERT_EQ(record.pins[p].majorTypes.size(), 1u);
      EXPECT_EQ(record.pins[p].majorTypes[0], MEDIATYPE_Video);
      // The null subtype stands for any subtype, which is why the RGB24 query above finds this
      // entry.
      EXPECT_EQ(record.pins[p].minorTypes[0], MEDIASUBTYPE_NULL);
    }
    // Its merit is exactly MERIT_DO_NOT_USE, and it takes video only.
    EXPECT_TRUE(MatchingFilters(kCorvantisClsid, MERIT_DO_NOT_USE + 1, MEDIATYPE_Video,
                                MEDIATYPE_Video)
                    .empty());
    // Only the input major type differs from the successful query, so an empty result here comes
    // from the input pin's type.
    EXPECT_TRUE(MatchingFilters(kCorvantisClsid, MERIT_DO_NOT_USE, MEDIATYPE_Audio,
                                MEDIATYPE_Video)
                    .empty());
  }

  // Looks from three sides, the class key, the mapper and COM creation, because the mapper's entry
  // is stored apart from the class key and could outlive it.
  void ExpectUnregistered() {
    EXPECT_FALSE(RegistryKeyExists(kClassKey));
    EXPECT_TRUE(
        MatchingFilters(kCorvantisClsid, MERIT_DO_NOT_USE, MEDIATYPE_Video, MEDIATYPE_Video).empty());
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(kCorvantisClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               filter.put_void()),
              REGDB_E_CLASSNOTREG);
  }
};

TEST_F(Registration, Regsvr32WritesTheClassAndTheFilterMapperEntry) {
  ExpectUnregistered();
  ASSERT_EQ(RunRegsvr32(Dll().Path(), false), 0);
  ExpectRegistered();
}

TEST_F(Registration, RegisteredClassIsCreatedByCoCreateInstance) {
  ASSERT_EQ(RunRegsvr32(Dll().Path(), false), 0);
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CoCreateInstance(kCorvantisClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             filter.put_void()),
            S_OK);
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kCorvantisClsid);
  EXPECT_EQ(Dll().CanUnloadNow(), S_FALSE) << "the filter comes from the DLL this test loaded";
  // The filter has to be released before the next check, since a live object keeps the DLL from
  // reporting that it can unload.
  filter.reset();
  EXPECT_EQ(Dll().CanUnloadNow(), S_OK);
}

// Any live IUnknown serves as an outer object the refused calls must not use.
class IdleOuter final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    // All three methods add to one counter, so a single comparison with 0 shows that none of them
    // was called. The object lives on the stack and its Release never deletes it.
    ++calls;
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++calls + 1); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(++calls + 1); }
  LONG calls = 0;
};

TEST_F(Registration, ComRunsTheFactorysCases) {
  ASSERT_EQ(RunRegsvr32(Dll().Path(), false), 0);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kCorvantisClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.put_void()),
            S_OK);
  factory.reset();

  IdleOuter outer;
  // Pointing the variable at itself gives it a non-null start value, so the null check after the
  // call proves that the failed call cleared it.
  void* object = &object;
  // COM aggregation allows only IUnknown to be requested at creation, so an outer object combined
  // with IID_IBaseFilter must be refused.
  EXPECT_EQ(CoCreateInstance(kCorvantisClsid, &outer, CLSCTX_INPROC_SERVER, IID_IBaseFilter, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(outer.calls, 0);
  ComPtr<IUnknown> inner;
  ASSERT_EQ(CoCreateInstance(kCorvantisClsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             inner.put_void()),
            S_OK);
  // An aggregated object hands its creator its own inner IUnknown, not the outer one, because the
  // creator needs it to control the object's lifetime.
  EXPECT_NE(inner.get(), static_cast<IUnknown*>(&outer));
  EXPECT_EQ(outer.calls, 0) << "creation does not call the outer object";
  // Released here so the aggregated object is gone before the unload check at the end.
  inner.reset();

  // The filter answers no IClassFactory; the object made for the call goes.
  object = &object;
  EXPECT_EQ(CoCreateInstance(kCorvantisClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                             &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // Covers the whole test: an object left behind by the refused, the aggregated or the failed
  // creation would make this S_FALSE.
  EXPECT_EQ(Dll().CanUnloadNow(), S_OK);
}

TEST_F(Registration, RegisteringTwiceIsHarmless) {
  ASSERT_EQ(RunRegsvr32(Dll().Path(), false), 0);
  ASSERT_EQ(RunRegsvr32(Dll().Path(), false), 0);
  // The helper demands exactly one mapper entry, so a second registration that added a duplicate
  // would fail here.
  ExpectRegistered();
}

TEST_F(Registration, Regsvr32UnregisterRemovesBothEntries) {
  ASSERT_EQ(RunRegsvr32(Dll().Path(), false), 0);
  ASSERT_EQ(RunRegsvr32(Dll().Path(), true), 0);
  ExpectUnregistered();
  // Once more with nothing left to remove.
  EXPECT_EQ(RunRegsvr32(Dll().Path(), true), 0);
  ExpectUnregistered();
}

// Calls the DLL's exports directly, which shows their HRESULTs instead of regsvr32's exit code and
// leaves the registration work in this process.
TEST_F(Registration, ExportsRegisterAndUnregisterInProcess) {
  EXPECT_EQ(Dll().RegisterServer(), S_OK);
  ExpectRegistered();
  EXPECT_EQ(Dll().UnregisterServer(), S_OK);
  ExpectUnregistered();
  EXPECT_EQ(Dll().UnregisterServer(), S_OK) << "a class key that does not exist is no error";
}

}  // namespace
}  // namespace corvantis::testing
