// The guarded allocator the soak hands to the grabber: exactly the bytes
// asked for, ending at a no-access page, cleared at every Commit.
#include <gtest/gtest.h>

#include <vector>

#include "framework/platform.h"
#include "tests/hardening/soak/guarded_allocator.h"

namespace corvantis::testing {
namespace {

// VirtualQuery reports the protection of the page holding the address without touching it, so a
// no-access page can be checked without a fault.
DWORD ProtectionAt(const BYTE* address) {
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(address, &info, sizeof info);
  return info.Protect;
}

class GuardedAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override { allocator_ = GuardedAllocator::Create(); }
  void TearDown() override {
    allocator_->Decommit();
    // A count of zero shows that no sample still holds its reference on the allocator.
    EXPECT_EQ(allocator_->Release(), 0u);
  }
  GuardedAllocator* allocator_ = nullptr;
};

TEST_F(GuardedAllocatorTest, GrantsExactlyTheBytesAskedForEndingAtANoAccessPage) {
  // Alignment 16 and prefix 8 are asked for, yet 1 and 0 are granted: 203 bytes flush against a
  // page end leave the start at an odd address.
  ALLOCATOR_PROPERTIES request = {1, 203, 16, 8};
  ALLOCATOR_PROPERTIES actual = {};
  ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
  EXPECT_EQ(actual.cBuffers, 1);
  EXPECT_EQ(actual.cbBuffer, 203);
  EXPECT_EQ(actual.cbAlign, 1);
  EXPECT_EQ(actual.cbPrefix, 0);
  IMediaSample* sample = nullptr;
  EXPECT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  ASSERT_EQ(allocator_->Commit(), S_OK);
  ASSERT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(sample->GetPointer(&data), S_OK);
  EXPECT_EQ(sample->GetSize(), 203);
  EXPECT_EQ(sample->GetActualDataLength(), 203);
  EXPECT_EQ(ProtectionAt(data + 202), static_cast<DWORD>(PAGE_READWRITE));
  EXPECT_EQ(ProtectionAt(data + 203), static_cast<DWORD>(PAGE_NOACCESS));
  // The only buffer is out, and AM_GBF_NOWAIT makes this fail at once where a plain call would
  // block the test for good.
  IMediaSample* second = nullptr;
  EXPECT_EQ(allocator_->GetBuffer(&second, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  sample->Release();
}

TEST_F(GuardedAllocatorTest, EveryCommitStartsFromClearedBuffers) {
  ALLOCATOR_PROPERTIES request = {2, 40, 1, 0};
  ALLOCATOR_PROPERTIES actual = {};
  ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(allocator_->Commit(), S_OK);
    IMediaSample* samples[2] = {};
    for (IMediaSample*& sample : samples) {
      ASSERT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      EXPECT_EQ(std::vector<BYTE>(data, data + 40), std::vector<BYTE>(40, 0)) << "round " << round;
      // Marks the bytes so that round 1 would see 0xEE if its Commit reused round 0's pages; both
      // samples are released before Decommit, which therefore frees them.
      std::fill(data, data + 40, BYTE{0xEE});
    }
    for (IMediaSample* sample : samples) sample->Release();
    ASSERT_EQ(allocator_->Decommit(), S_OK);
  }
}

}  // namespace
}  // namespace corvantis::testing
