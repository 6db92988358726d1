// DllRegisterServer and DllUnregisterServer against filter mappers of our
// own: the exact calls, in order, with their arguments, the fallback to
// IFilterMapper, and the result of every failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/platform.h"
#include "tests/module/module_test.h"
#include "tests/module/recording_filter_mapper.h"
#include "tests/module/registry_probe.h"

namespace corvantis::testing {
namespace {

// The constants here are built at program start from top to bottom, so each one stands below those
// it is made of, and the case tables further down, which copy them, must stay below them all.
const std::string kClassKey = std::string("CLSID\\") + kCorvantisClsidText;
const std::string kServerKey = kClassKey + "\\InprocServer32";
const std::string kClsid = kCorvantisClsidText;
const std::string kVideo = GuidText(&MEDIATYPE_Video);
const std::string kNull = GuidText(&GUID_NULL);

// What RecordingMapper2 logs, compared character for character. The first two arguments are the
// category and instance pointers, logged as null when the DLL passes null pointers; a pointer to
// GUID_NULL would show as a GUID in braces instead.
const std::string kUnregister2 = "UnregisterFilter(null, null, " + kClsid + ")";
const std::string kRegister2 =
    "RegisterFilter(" + kClsid + ", Corvantis, null, null, null, version 1 merit 00200000 pins 2)" +
    " | pin Input rendered 0 output 0 zero 0 many 0 connects " + kNull + " null type " + kVideo +
    " " + kNull + " | pin Output rendered 0 output 1 zero 0 many 0 connects " + kNull +
    " null type " + kVideo + " " + kNull;

const std::string kUnregister1 = "UnregisterFilter(" + kClsid + ")";
const std::string kRegister1 = "RegisterFilter(" + kClsid + ", Corvantis, 00200000)";
// IFilterMapper takes the pins one by one, each followed by its type. The four digits are
// rendered, output, zero and many, so besides the name only the second tells Output from Input.
const std::string kInputPin1 = "RegisterPin(" + kClsid + ", Input, 0, 0, 0, 0, " + kNull + ", null)";
const std::string kInputType1 = "RegisterPinType(" + kClsid + ", Input, " + kVideo + ", " + kNull + ")";
const std::string kOutputPin1 = "RegisterPin(" + kClsid + ", Output, 0, 1, 0, 0, " + kNull + ", null)";
const std::string kOutputType1 = "RegisterPinType(" + kClsid + ", Output, " + kVideo + ", " + kNull + ")";

// ERROR_FILE_NOT_FOUND as an HRESULT. The tables expect it from a mapper call to count as success,
// both in registering and in unregistering.
constexpr HRESULT kFileNotFound = HRESULT(0x80070002);

class MapperCalls : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    mappers_ = new RecordingFilterMappers(&script_);
    ASSERT_TRUE(mappers_->Registered());
  }
  void TearDown() override {
    // A fresh script drops the failures a test has set, so this cleanup can succeed and remove a
    // key the test left behind. The mappers are deleted only afterwards, so that the call still
    // reaches them and not the system's.
    script_ = MapperScript();
    EXPECT_EQ(Dll().UnregisterServer(), S_OK);
    EXPECT_FALSE(RegistryKeyExists(kClassKey));
    delete mappers_;
    ModuleTest::TearDown();
  }

  MapperScript script_;
  RecordingFilterMappers* mappers_ = nullptr;
};

struct RegisterCase {
  const char* name;
  HRESULT mapper2Creation;
  HRESULT mapper1Creation;
  std::vector<std::pair<std::string, HRESULT>> results;
  HRESULT expected;
  std::vector<std::string> calls;
};

// A failure of the older mapper ends the sequence: when the first RegisterPin returns
// E_OUTOFMEMORY, the calls stop at kInputPin1 and that code is the result. File not found does not
// end it, so all six calls are made. With neither mapper to be had, the result is the error of the
// second creation, REGDB_E_CLASSNOTREG, and not the E_NOINTERFACE of the first.
const RegisterCase kRegisterCases[] = {
    {"Mapper2", S_OK, S_OK, {}, S_OK, {kUnregister2, kRegister2}},
    {"Mapper2UnregisterFailureIsIgnored", S_OK, S_OK, {{"UnregisterFilter", E_FAIL}}, S_OK,
     {kUnregister2, kRegister2}},
    {"Mapper2FileNotFoundCountsAsSuccess", S_OK, S_OK, {{"RegisterFilter", kFileNotFound}}, S_OK,
     {kUnregister2, kRegister2}},
    {"Mapper2RegisterFails", S_OK, S_OK, {{"RegisterFilter", E_ACCESSDENIED}}, E_ACCESSDENIED,
     {kUnregister2, kRegister2}},
    {"Mapper1", REGDB_E_CLASSNOTREG, S_OK, {}, S_OK,
     {kUnregister1, kRegister1, kInputPin1, kInputType1, kOutputPin1, kOutputType1}},
    {"Mapper1FileNotFoundCountsAsSuccess", E_NOINTERFACE, S_OK,
     {{"RegisterFilter", kFileNotFound}, {"RegisterPinType", kFileNotFound}}, S_OK,
     {kUnregister1, kRegister1, kInputPin1, kInputType1, kOutputPin1, kOutputType1}},
    {"Mapper1FilterFails", REGDB_E_CLASSNOTREG, S_OK, {{"RegisterFilter", E_FAIL}}, E_FAIL,
     {kUnregister1, kRegister1}},
    {"Mapper1PinFails", REGDB_E_CLASSNOTREG, S_OK, {{"RegisterPin", E_OUTOFMEMORY}}, E_OUTOFMEMORY,
     {kUnregister1, kRegister1, kInputPin1}},
    {"Mapper1PinTypeFails", REGDB_E_CLASSNOTREG, S_OK, {{"RegisterPinType", E_ACCESSDENIED}},
     E_ACCESSDENIED, {kUnregister1, kRegister1, kInputPin1, kInputType1}},
    {"NoMapper", E_NOINTERFACE, REGDB_E_CLASSNOTREG, {}, REGDB_E_CLASSNOTREG, {}},
};

class Registering : public MapperCalls, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(Registering, WritesTheClassThenCallsTheMapper) {
  const RegisterCase& c = GetParam();
  script_.mapper2Creation = c.mapper2Creation;
  script_.mapper1Creation = c.mapper1Creation;
  for (const auto& result : c.results) script_.results[result.first] = result.second;
  EXPECT_EQ(Dll().RegisterServer(), c.expected);
  EXPECT_EQ(script_.calls, c.calls);
  // The COM entries come first and stay, whatever the mapper did.
  std::string text;
  ASSERT_TRUE(ReadRegistryText(kClassKey, nullptr, &text));
  EXPECT_EQ(text, "Corvantis");
  ASSERT_TRUE(ReadRegistryText(kServerKey, "ThreadingModel", &text));
  EXPECT_EQ(text, "Both");
}

// The case name becomes part of the test's name, so it must be unique in its table and made of
// plain letters and digits.
INSTANTIATE_TEST_SUITE_P(Mappers, Registering, ::testing::ValuesIn(kRegisterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapperCalls, RegistrationWritesOverEntriesThatExist) {
  HKEY server = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, kServerKey.c_str(), &server), ERROR_SUCCESS);
  RegSetValueA(server, nullptr, REG_SZ, "elsewhere.dll", 13);
  // The count for RegSetValueExA includes the terminating zero: nine characters of Apartment and
  // one more make 10.
  RegSetValueExA(server, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Apartment"), 10);
  RegCloseKey(server);
  RegSetValueA(HKEY_CLASSES_ROOT, kClassKey.c_str(), REG_SZ, "Other", 5);

  EXPECT_EQ(Dll().RegisterServer(), S_OK);
  std::string text;
  ASSERT_TRUE(ReadRegistryText(kClassKey, nullptr, &text));
  EXPECT_EQ(text, "Corvantis");
  ASSERT_TRUE(ReadRegistryText(kServerKey, nullptr, &text));
  EXPECT_EQ(text, Dll().Path());
  ASSERT_TRUE(ReadRegistryText(kServerKey, "ThreadingModel", &text));
  EXPECT_EQ(text, "Both");
}

struct UnregisterCase {
  const char* name;
  HRESULT mapper2Creation;
  HRESULT mapper1Creation;
  HRESULT unregisterResult;
  HRESULT expected;
  std::vector<std::string> calls;
  bool keyDeleted;
};

// The class key goes only after the mapper step has succeeded: E_ACCESSDENIED from
// UnregisterFilter, or no mapper at all, leaves it in place with keyDeleted false. TearDown then
// unregisters again under a fresh script and removes it.
const UnregisterCase kUnregisterCases[] = {
    {"Mapper2", S_OK, S_OK, S_OK, S_OK, {kUnregister2}, true},
    {"Mapper2FileNotFoundCountsAsSuccess", S_OK, S_OK, kFileNotFound, S_OK, {kUnregister2}, true},
    {"Mapper2Fails", S_OK, S_OK, E_ACCESSDENIED, E_ACCESSDENIED, {kUnregister2}, false},
    {"Mapper1", REGDB_E_CLASSNOTREG, S_OK, S_OK, S_OK, {kUnregister1}, true},
    {"Mapper1Fails", REGDB_E_CLASSNOTREG, S_OK, E_FAIL, E_FAIL, {kUnregister1}, false},
    {"NoMapper", E_NOINTERFACE, REGDB_E_CLASSNOTREG, S_OK, REGDB_E_CLASSNOTREG, {}, false},
};

class Unregistering : public MapperCalls, public ::testing::WithParamInterface<UnregisterCase> {};

TEST_P(Unregistering, CallsTheMapperThenDeletesTheClass) {
  const UnregisterCase& c = GetParam();
  ASSERT_EQ(Dll().RegisterServer(), S_OK);
  // Keys below the class key go with it, however deep.
  HKEY deeper = nullptr;
  // RegCreateKeyA makes the missing keys on the way, Extra and then Deeper. RegDeleteKey refuses a
  // key that has subkeys, so one plain delete of the class key would not be enough.
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, (kServerKey + "\\Extra\\Deeper").c_str(), &deeper),
            ERROR_SUCCESS);
  RegCloseKey(deeper);
  // The registration above has logged its own two calls; without this they would stand before the
  // ones compared below.
  script_.calls.clear();
  script_.mapper2Creation = c.mapper2Creation;
  script_.mapper1Creation = c.mapper1Creation;
  script_.results["UnregisterFilter"] = c.unregisterResult;

  EXPECT_EQ(Dll().UnregisterServer(), c.expected);
  EXPECT_EQ(script_.calls, c.calls);
  EXPECT_EQ(RegistryKeyExists(kClassKey), !c.keyDeleted);
}

INSTANTIATE_TEST_SUITE_P(Mappers, Unregistering, ::testing::ValuesIn(kUnregisterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapperCalls, UnregisteringAMissingClassIsNoError) {
  ASSERT_FALSE(RegistryKeyExists(kClassKey));
  EXPECT_EQ(Dll().UnregisterServer(), S_OK);
  EXPECT_EQ(script_.calls, std::vector<std::string>{kUnregister2});
}

}  // namespace
}  // namespace corvantis::testing
