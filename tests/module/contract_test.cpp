// The published contract against the generated header, the filter's own constants, the type library and the DLL's version resource.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <oleauto.h>
#include <winver.h>

#include <corvantis/corvantis.h>

#include <string>
#include <vector>

#include "core/resize_plan.h"
#include "core/scale_method.h"
#include "tests/module/module_test.h"
#include "tests/module/peer_build.h"

namespace corvantis::testing {
namespace {

// The interfaces' identifiers as published, written out here as the class
// id is in corvantis_dll.h.
constexpr IID kResizeIid = {0x4ada63a0, 0x72d5, 0x11d2, {0x95, 0x2a, 0x00, 0x60, 0x08, 0x18, 0x40, 0xbc}};
constexpr IID kScaleSettingsIid = {0xc5a7e093, 0x1b64, 0x4d2e, {0x8f, 0x39, 0x7a, 0x0e, 0x6d, 0x52, 0xb4, 0x81}};

// Clients compile these identifiers into their own binaries, so a changed value would leave them
// asking for a class or interface the filter no longer answers to.
TEST(Contract, TheHeadersIdentifiersAreThePublishedOnes) {
  EXPECT_TRUE(IsEqualGUID(CLSID_Corvantis, kCorvantisClsid));
  EXPECT_TRUE(IsEqualGUID(IID_IResize, kResizeIid));
  EXPECT_TRUE(IsEqualGUID(IID_IScaleSettings, kScaleSettingsIid));
}

TEST(Contract, TheHeadersConstantsAreTheFiltersValues) {
  EXPECT_EQ(RESIZEF_STRETCH, kResizeStretch);
  EXPECT_EQ(RESIZEF_CROP, kResizeCrop);
  EXPECT_EQ(RESIZEF_PRESERVEASPECTRATIO, kResizePreserveAspectRatio);
  EXPECT_EQ(RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX, kResizePreserveAspectRatioNoLetterbox);
  // Each row pairs a public constant with the filter's own value for the same method. The last row
  // compares the two counts, so a count raised on one side alone fails here too.
  const struct {
    int header;
    ScaleMethod filter;
  } methods[] = {
      {CORVANTIS_METHOD_GDIP_DEFAULT, kMethodGdipFirst},
      {CORVANTIS_METHOD_GDIP_HQ_BICUBIC, kMethodGdipLast},
      {CORVANTIS_METHOD_GDI_COLORONCOLOR, kMethodGdiColorOnColor},
      {CORVANTIS_METHOD_GDI_HALFTONE, kMethodGdiHalftone},
      {CORVANTIS_METHOD_NEAREST, kMethodNearest},
      {CORVANTIS_METHOD_BILINEAR, kMethodBilinear},
      {CORVANTIS_METHOD_LINEAR, kMethodLinear},
      {CORVANTIS_METHOD_AREA, kMethodArea},
      {CORVANTIS_METHOD_LANCZOS, kMethodLanczos3},
      {CORVANTIS_METHOD_COUNT, kMethodCount},
  };
  for (const auto& m : methods) EXPECT_EQ(m.header, m.filter);
  // The GDI+ codes are GDI+'s interpolation modes, in their order.
  EXPECT_EQ(CORVANTIS_METHOD_GDIP_NEAREST, 5);
  // GDI+ numbers its default mode 0 and high-quality bilinear 6, so the distance between the two
  // codes has to be 6.
  EXPECT_EQ(CORVANTIS_METHOD_GDIP_HQ_BILINEAR - CORVANTIS_METHOD_GDIP_DEFAULT, 6);
}

// The files the build makes from the contract: the type library and the
// DLL's version resource.
using ContractFiles = ModuleTest;

// The methods of one interface in a type library, in vtable order, after
// IUnknown's.
std::vector<std::wstring> MethodsOf(ITypeLib* library, REFGUID iid) {
  // A failed lookup leaves the list empty or short instead of stopping the test; the caller's
  // comparison with the full list of names then fails.
  std::vector<std::wstring> names;
  ITypeInfo* info = nullptr;
  if (FAILED(library->GetTypeInfoOfGuid(iid, &info))) return names;
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&attr))) {
    // For an interface derived from IUnknown, cFuncs counts only the methods it declares itself,
    // so index 0 is the first one after Release.
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* func = nullptr;
      if (FAILED(info->GetFuncDesc(i, &func))) continue;
      BSTR name = nullptr;
      if (SUCCEEDED(info->GetDocumentation(func->memid, &name, nullptr, nullptr, nullptr))) {
        // push_back copies the text into a wstring, so the BSTR, which the caller owns, can be
        // freed straight after.
        names.push_back(name);
        SysFreeString(name);
      }
      // oVft is a byte offset into the vtable, whose slots 0 to 2 are IUnknown's. The first method
      // is therefore at 3 * 8 = 24 in a 64-bit build and at 3 * 4 = 12 in a 32-bit one.
      EXPECT_EQ(func->oVft, static_cast<SHORT>((3 + i) * sizeof(void*))) << "method " << i;
      info->ReleaseFuncDesc(func);
    }
    // The attributes belong to the type info that handed them out, so they go back before it is
    // released.
    info->ReleaseTypeAttr(attr);
  }
  info->Release();
  return names;
}

TEST_F(ContractFiles, TheTypeLibraryDescribesTheInterfacesAndTheClass) {
  std::wstring path;
  for (char c : OwnBinary("../include/corvantis/corvantis.tlb")) path += wchar_t(c);
  ITypeLib* library = nullptr;
  // REGKIND_NONE loads the library without registering it, so the test leaves the registry as it
  // was.
  ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library), S_OK);
  // The comparison covers order as well as names: callers reach a method by its slot, so swapping
  // two would break compiled clients.
  EXPECT_EQ(MethodsOf(library, IID_IResize),
            (std::vector<std::wstring>{L"get_Size", L"get_InputSize", L"put_Size", L"get_MediaType",
                                       L"put_MediaType"}));
  EXPECT_EQ(MethodsOf(library, IID_IScaleSettings),
            (std::vector<std::wstring>{L"put_Method", L"put_Flag", L"put_Extra"}));
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(library->GetTypeInfoOfGuid(kCorvantisClsid, &coclass), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  coclass->ReleaseTypeAttr(attr);
  coclass->Release();
  library->Release();
}

// One string of the DLL's version resource, looked up through its
// translation table as Explorer does.
std::string VersionString(const std::vector<char>& block, const char* name) {
  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  UINT size = 0;
  // The size is in bytes here, so a table too short for one language and code page pair is turned
  // down before it is read. Only the first pair is used.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                      &size) ||
      size < sizeof *translation) {
    return "(no translation)";
  }
  char query[80];
  // Language 0x0409 with code page 0x04b0 and "ProductName" gives
  // \StringFileInfo\040904b0\ProductName. The part before the name takes 25 characters, which
  // leaves 54 for the name and one for the terminator.
  snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
           translation->codePage, name);
  char* value = nullptr;
  if (!VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&value), &size) || !value) return "(none)";
  // The value points into the block; returning a std::string copies it, so the result may outlive
  // the block.
  return value;
}

TEST_F(ContractFiles, TheDllCarriesTheProjectsVersion) {
  const std::string& dll = Dll().Path();
  DWORD ignored = 0;
  // The size is 0 when the resource can't be found, which makes the block empty and stops the test
  // at the next line.
  std::vector<char> block(GetFileVersionInfoSizeA(dll.c_str(), &ignored));
  ASSERT_FALSE(block.empty()) << dll << " has no version resource";
  ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
  EXPECT_EQ(VersionString(block, "ProductName"), "Corvantis");
  EXPECT_EQ(VersionString(block, "FileVersion"), CORVANTIS_VERSION);
  EXPECT_EQ(VersionString(block, "ProductVersion"), CORVANTIS_VERSION);
  EXPECT_EQ(VersionString(block, "FileDescription"),
            std::string("Corvantis DirectShow video resize filter (") + OwnBitness() + ")");
  EXPECT_EQ(VersionString(block, "OriginalFilename"), "corvantis.dll");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
  ASSERT_GE(size, sizeof *fixed);
  char numbers[40];
  // Each DWORD packs two numbers: 0x00010002 and 0x00030000 print as "1.2.3". The fourth number,
  // the low word of the second, is left out of the text.
  snprintf(numbers, sizeof numbers, "%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
           HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(std::string(numbers), CORVANTIS_VERSION);
  // Comparing whole DWORDs also covers the fourth number, which the text above omits.
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

}  // namespace
}  // namespace corvantis::testing
