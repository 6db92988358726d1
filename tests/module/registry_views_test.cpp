// Both DLLs in one 64-bit Windows: each registered with the regsvr32 of its
// bitness into its own registry view, each found and created by a client of
// its bitness (this program for its own, the other build's peer_probe for
// the other), and either one unregistered without touching the other.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "framework/platform.h"
#include "tests/module/module_test.h"
#include "tests/module/peer_build.h"
#include "tests/module/registered_client.h"
#include "tests/module/registry_probe.h"

namespace corvantis::testing {
namespace {

const std::string kClassKey = std::string("CLSID\\") + kCorvantisClsidText;
const std::string kServerKey = kClassKey + "\\InprocServer32";
constexpr DWORD kPeerTimeoutMs = 60000;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

#if defined(_WIN64)
constexpr RegistryView kOwnView = RegistryView::k64Bit;
constexpr RegistryView kPeerView = RegistryView::k32Bit;
#else
constexpr RegistryView kOwnView = RegistryView::k32Bit;
constexpr RegistryView kPeerView = RegistryView::k64Bit;
#endif

class RegistryViews : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    peerDll_ = PeerBinary(CORVANTIS_DLL_NAME);
    peerProbe_ = PeerBinary("peer_probe.exe");
    if (!FileExists(peerDll_) || !FileExists(peerProbe_)) {
      GTEST_SKIP() << "the " << PeerBitness() << " build is not there (" << peerProbe_ << ")";
    }
    // Each test starts and ends with neither registered.
    ASSERT_EQ(RunRegsvr32(Dll().Path(), true, OwnRegsvr32()), 0);
    ASSERT_EQ(RunRegsvr32(peerDll_, true, PeerRegsvr32()), 0);
  }
  void TearDown() override {
    if (!peerDll_.empty() && FileExists(peerProbe_)) {
      EXPECT_EQ(RunRegsvr32(Dll().Path(), true, OwnRegsvr32()), 0);
      EXPECT_EQ(RunRegsvr32(peerDll_, true, PeerRegsvr32()), 0);
    }
    ModuleTest::TearDown();
  }

  void RegisterBoth() {
    ASSERT_EQ(RunRegsvr32(Dll().Path(), false, OwnRegsvr32()), 0);
    ASSERT_EQ(RunRegsvr32(peerDll_, false, PeerRegsvr32()), 0);
  }

  // The class entries of one view name `dll`.
  void ExpectClassIn(RegistryView view, const std::string& dll) {
    std::string text;
    ASSERT_TRUE(ReadRegistryText(kClassKey, nullptr, &text, nullptr, view));
    EXPECT_EQ(text, "Corvantis");
    ASSERT_TRUE(ReadRegistryText(kServerKey, nullptr, &text, nullptr, view));
    EXPECT_EQ(Lower(text), Lower(dll));
    ASSERT_TRUE(ReadRegistryText(kServerKey, "ThreadingModel", &text, nullptr, view));
    EXPECT_EQ(text, "Both");
  }

  // A client of this program's bitness, in this process.
  void ExpectOwnClientFinds() {
    const ClientReport report = RunRegisteredClient();
    EXPECT_EQ(report.created, S_OK);
    EXPECT_EQ(Lower(report.module), Lower(Dll().Path())) << "the filter from the " << OwnBitness() << " DLL";
    EXPECT_EQ(report.mapped, 1) << "the filter mapper of this view";
    EXPECT_EQ(report.stream, "same");
  }
  void ExpectOwnClientFindsNothing() {
    const ClientReport report = RunRegisteredClient();
    EXPECT_EQ(report.created, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(report.mapped, 0);
  }

  // A client of the other bitness: the other build's peer_probe.
  ClientReport PeerClient() {
    const ProgramRun run = RunProgram("\"" + peerProbe_ + "\" client", kPeerTimeoutMs);
    ClientReport report;
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_TRUE(ParseReport(run.out, &report)) << run.out;
    return report;
  }
  void ExpectPeerClientFinds() {
    const ClientReport report = PeerClient();
    EXPECT_EQ(report.created, S_OK);
    EXPECT_EQ(Lower(report.module), Lower(peerDll_)) << "the filter from the " << PeerBitness() << " DLL";
    EXPECT_EQ(report.mapped, 1);
    EXPECT_EQ(report.stream, "same");
  }
  void ExpectPeerClientFindsNothing() {
    const ClientReport report = PeerClient();
    EXPECT_EQ(report.created, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(report.mapped, 0);
  }

  std::string peerDll_;
  std::string peerProbe_;
};

TEST_F(RegistryViews, EachDllIsRegisteredInTheViewOfItsBitness) {
  EXPECT_FALSE(RegistryKeyExists(kClassKey, kOwnView));
  EXPECT_FALSE(RegistryKeyExists(kClassKey, kPeerView));
  RegisterBoth();
  ExpectClassIn(kOwnView, Dll().Path());
  ExpectClassIn(kPeerView, peerDll_);
  // This program's own view is the one of its bitness.
  std::string text;
  ASSERT_TRUE(ReadRegistryText(kServerKey, nullptr, &text));
  EXPECT_EQ(Lower(text), Lower(Dll().Path()));
}

TEST_F(RegistryViews, AClientOfEachBitnessCreatesAndFindsItsOwn) {
  RegisterBoth();
  ExpectOwnClientFinds();
  ExpectPeerClientFinds();
}

TEST_F(RegistryViews, UnregisteringOneLeavesTheOther) {
  RegisterBoth();
  ASSERT_EQ(RunRegsvr32(Dll().Path(), true, OwnRegsvr32()), 0);
  EXPECT_FALSE(RegistryKeyExists(kClassKey, kOwnView));
  ExpectOwnClientFindsNothing();
  ExpectClassIn(kPeerView, peerDll_);
  ExpectPeerClientFinds();

  ASSERT_EQ(RunRegsvr32(Dll().Path(), false, OwnRegsvr32()), 0);
  ASSERT_EQ(RunRegsvr32(peerDll_, true, PeerRegsvr32()), 0);
  EXPECT_FALSE(RegistryKeyExists(kClassKey, kPeerView));
  ExpectPeerClientFindsNothing();
  ExpectClassIn(kOwnView, Dll().Path());
  ExpectOwnClientFinds();
}

}  // namespace
}  // namespace corvantis::testing
