// The DLL's image: an x86 DLL of this program's bitness (PE32 or PE32+)
// that exports its five entry points by their plain names and imports
// nothing but system DLLs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tests/module/module_test.h"

namespace corvantis::testing {
namespace {

// Reads the DLL as it lies mapped in memory. A module handle is the image's base address, so the
// relative addresses in the headers need only be added to it, with no lookup through the section
// table.
class Image : public ModuleTest {
 protected:
  const BYTE* Base() const { return reinterpret_cast<const BYTE*>(Dll().Module()); }
  // The headers of this program's own bitness: a DLL of the other kind
  // would not have loaded.
  const IMAGE_NT_HEADERS* Headers() const {
    // The DOS header at the base holds, in e_lfanew, the offset of the NT headers, so it has to be
    // read first.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(Base() + dos->e_lfanew);
  }
  // With a base of 0x10000000, an rva of 0x2000 gives 0x10002000.
  template <typename T>
  const T* At(DWORD rva) const {
    return reinterpret_cast<const T*>(Base() + rva);
  }
  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    return Headers()->OptionalHeader.DataDirectory[index];
  }
};

// Import names can be stored in any mix of cases, while the set they are looked up in is lower
// case. The lambda takes an unsigned char because tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// What the 32-bit and the 64-bit builds must be.
#if defined(_WIN64)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif

TEST_F(Image, IsAnX86DllOfThisBitness) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
  // The signatures are asserted, not merely expected: without them the fields read afterwards have
  // no meaning.
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  ASSERT_EQ(Headers()->Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(Headers()->FileHeader.Machine, kMachine);
  EXPECT_EQ(Headers()->OptionalHeader.Magic, kOptionalMagic);
  EXPECT_NE(Headers()->FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
}

TEST_F(Image, ExportsTheFiveEntryPointsByPlainName) {
  const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(dir.VirtualAddress, 0u);
  const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
  // AddressOfNames leads to an array of relative addresses, each of which leads to a name, hence
  // At is applied twice.
  const auto* names = At<DWORD>(exports->AddressOfNames);
  std::vector<std::string> found;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) found.push_back(At<char>(names[i]));
  // The expected list is written in this sorted order, so the comparison does not depend on the
  // order in the table.
  std::sort(found.begin(), found.end());
  const std::vector<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject", "DllMain",
                                             "DllRegisterServer", "DllUnregisterServer"};
  EXPECT_EQ(found, expected);
  // A sixth function exported by ordinal alone would leave the names equal but raise this count.
  EXPECT_EQ(exports->NumberOfFunctions, 5u);
  for (const std::string& name : expected) {
    EXPECT_NE(GetProcAddress(Dll().Module(), name.c_str()), nullptr) << name;
  }
}

TEST_F(Image, ImportsOnlySystemDlls) {
  const std::set<std::string> system = {"kernel32.dll", "advapi32.dll", "ole32.dll",
                                        "oleaut32.dll", "user32.dll",   "gdi32.dll",
                                        "gdiplus.dll",  "msvcrt.dll",   "ntdll.dll"};
  const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(dir.VirtualAddress, 0u);
  std::vector<std::string> imported;
  // The descriptor array has no count; a terminating entry with a zero Name ends it.
  for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(dir.VirtualAddress); d->Name != 0; ++d) {
    imported.push_back(Lower(At<char>(d->Name)));
  }
  EXPECT_FALSE(imported.empty());
  for (const std::string& name : imported) {
    EXPECT_EQ(system.count(name), 1u) << name << " is not a system DLL";
  }
  // Delay-loaded DLLs are listed in a directory of their own, which the loop above does not visit.
  const IMAGE_DATA_DIRECTORY& delayed = Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
  EXPECT_EQ(delayed.VirtualAddress, 0u) << "no delay-loaded imports";
}

}  // namespace
}  // namespace corvantis::testing
