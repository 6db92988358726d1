/*
 * Follows CMemAllocator through its life: properties are set, memory is committed, samples go out
 * and come back, and a decommit ends the round. The fixture supplies an allocator without
 * properties, so a test has to configure and commit before it can get a buffer. Two tests block a
 * second thread in GetBuffer and end the wait in different ways, by returning a sample and by
 * decommitting. Samples hold their allocator, so those a test took must be gone before TearDown
 * releases the last reference.
 */
#include "framework/mem_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/com_ptr.h"
#include "tests/support/com_test.h"
#include "tests/support/test_thread.h"

namespace corvantis {
namespace {

using testing::ComTest;
using testing::TestEvent;
using testing::TestThread;

class MemAllocatorTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    allocator_ = ComPtr<IMemAllocator>(new CMemAllocator());
  }
  void TearDown() override {
    // Null after the test that gives up the allocator's reference itself.
    if (allocator_) {
      allocator_->Decommit();
      EXPECT_TRUE(testing::ReleaseLast(allocator_));
    }
    ComTest::TearDown();
  }

  // Answers only the result and drops the granted values. The defaults, alignment 1 and no prefix,
  // leave the size unrounded.
  HRESULT Configure(LONG count, LONG size, LONG align = 1, LONG prefix = 0) {
    ALLOCATOR_PROPERTIES request = {count, size, align, prefix};
    ALLOCATOR_PROPERTIES actual = {};
    return allocator_->SetProperties(&request, &actual);
  }

  ComPtr<IMemAllocator> allocator_;
};

TEST_F(MemAllocatorTest, RefusesBadRequestsAndKeepsItsProperties) {
  struct Case {
    const char* what;
    ALLOCATOR_PROPERTIES request;
    HRESULT expected;
  };
  // The last two rows would overflow a LONG, whose maximum is 2147483647: 2 * 0x7FFFFFF0 is
  // 4294967264, and the prefix plus the size is 4294967294. Computed in 32 bits, either could pass
  // for a small or negative amount.
  static const Case cases[] = {
      {"alignment 0", {1, 64, 0, 0}, VFW_E_BADALIGN},
      {"alignment 3", {1, 64, 3, 0}, VFW_E_BADALIGN},
      {"negative alignment", {1, 64, -4, 0}, VFW_E_BADALIGN},
      {"no buffers", {0, 64, 1, 0}, E_INVALIDARG},
      {"empty buffers", {1, 0, 1, 0}, E_INVALIDARG},
      {"negative prefix", {1, 64, 1, -1}, E_INVALIDARG},
      {"more than a LONG of memory", {2, 0x7FFFFFF0, 1, 0}, E_INVALIDARG},
      {"prefix overflowing the buffer size", {1, 0x7FFFFFFF, 1, 0x7FFFFFFF}, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    ALLOCATOR_PROPERTIES request = c.request;
    ALLOCATOR_PROPERTIES actual = {7, 7, 7, 7};
    EXPECT_EQ(allocator_->SetProperties(&request, &actual), c.expected) << c.what;
    // The sevens show that GetProperties really writes. All rows share one allocator, so anything
    // a refused request stored would show up as a value other than 0.
    ALLOCATOR_PROPERTIES held = {7, 7, 7, 7};
    ASSERT_EQ(allocator_->GetProperties(&held), S_OK);
    EXPECT_EQ(held.cBuffers, 0) << c.what;
    EXPECT_EQ(held.cbBuffer, 0) << c.what;
  }
  // Nothing was accepted above, so there is no size to commit.
  EXPECT_EQ(allocator_->Commit(), VFW_E_SIZENOTSET);
  // A valid request, so that the null pointer is the only reason for a refusal below.
  ALLOCATOR_PROPERTIES request = {1, 1, 1, 0};
  EXPECT_EQ(allocator_->SetProperties(&request, nullptr), E_POINTER);
  EXPECT_EQ(allocator_->SetProperties(nullptr, &request), E_POINTER);
  EXPECT_EQ(allocator_->GetProperties(nullptr), E_POINTER);
}

// Every sample's data is aligned, has the granted size and the requested
// prefix in front of it, and no two samples share a byte.
TEST_F(MemAllocatorTest, SamplesHaveTheGrantedSizeAlignmentAndPrefix) {
  struct Case {
    ALLOCATOR_PROPERTIES request;
    // Bytes usable after the prefix: prefix plus size, rounded up to the alignment, minus the
    // prefix. For {2, 5, 4, 0}, 5 is rounded up to 8 and no prefix is taken off.
    LONG grantedSize;
  };
  static const Case cases[] = {
      {{1, 100, 1, 0}, 100},
      {{3, 100, 16, 8}, 104},   // 8 + 100 rounded up to 112
      {{2, 5, 4, 0}, 8},
      {{4, 64, 64, 0}, 64},
      {{2, 1, 32, 31}, 1},      // 31 + 1 is already 32
      {{2, 10, 8, 3}, 13},      // 3 + 10 rounded up to 16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grantedSize);
    ALLOCATOR_PROPERTIES request = c.request;
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(actual.cBuffers, c.request.cBuffers);
    EXPECT_EQ(actual.cbBuffer, c.grantedSize);
    EXPECT_EQ(actual.cbAlign, c.request.cbAlign);
    EXPECT_EQ(actual.cbPrefix, c.request.cbPrefix);
    ASSERT_EQ(allocator_->Commit(), S_OK);

    // All samples are held at the same time, so they must be different buffers.
    std::vector<ComPtr<IMediaSample>> samples(static_cast<size_t>(c.request.cBuffers));
    for (size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(allocator_->GetBuffer(samples[i].put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
      EXPECT_EQ(samples[i]->GetSize(), c.grantedSize);
      EXPECT_EQ(samples[i]->GetActualDataLength(), c.grantedSize);
      BYTE* data = nullptr;
      ASSERT_EQ(samples[i]->GetPointer(&data), S_OK);
      // The alignment applies to the data, not to the start of the prefix. With alignment 32 and
      // prefix 31 the prefix begins one byte past a boundary.
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % static_cast<std::uintptr_t>(c.request.cbAlign), 0u);
      // Fills prefix and data with a value of the sample's own, 0xA0 for the first, 0xA1 for the
      // second and so on.
      std::fill(data - c.request.cbPrefix, data + c.grantedSize, static_cast<BYTE>(0xA0 + i));
    }
    // A separate pass after all the writing: if two samples overlapped, the later fill would have
    // overwritten bytes of the earlier one.
    for (size_t i = 0; i < samples.size(); ++i) {
      BYTE* data = nullptr;
      samples[i]->GetPointer(&data);
      const std::vector<BYTE> got(data - c.request.cbPrefix, data + c.grantedSize);
      EXPECT_EQ(got, std::vector<BYTE>(got.size(), static_cast<BYTE>(0xA0 + i))) << "sample " << i;
    }
    // The samples must be home before the next row, or its SetProperties would be refused for
    // outstanding buffers.
    samples.clear();
    ASSERT_EQ(allocator_->Decommit(), S_OK);
  }
}

TEST_F(MemAllocatorTest, HandsOutEachBufferOnceAndTakesItBack) {
  EXPECT_EQ(Configure(2, 16), S_OK);
  ComPtr<IMediaSample> first;
  // Never dereferenced; it only shows that a failing GetBuffer sets its output to null.
  IMediaSample* sentinel = reinterpret_cast<IMediaSample*>(this);
  IMediaSample* out = sentinel;
  EXPECT_EQ(allocator_->GetBuffer(&out, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(allocator_->GetBuffer(nullptr, nullptr, nullptr, 0), E_POINTER);

  ASSERT_EQ(allocator_->Commit(), S_OK);
  // Refused although the values are the same, because the memory is in use.
  EXPECT_EQ(Configure(2, 16), VFW_E_ALREADY_COMMITTED);
  ComPtr<IMediaSample> second;
  ASSERT_EQ(allocator_->GetBuffer(first.put(), nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(allocator_->GetBuffer(second.put(), nullptr, nullptr, 0), S_OK);
  EXPECT_NE(first.get(), second.get());
  out = sentinel;
  // Both buffers are out. Without AM_GBF_NOWAIT this call would wait for one.
  EXPECT_EQ(allocator_->GetBuffer(&out, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  EXPECT_EQ(out, nullptr);

  // Kept for comparing addresses only; it holds no reference.
  IMediaSample* returned = first.get();
  first.reset();
  ComPtr<IMediaSample> again;
  ASSERT_EQ(allocator_->GetBuffer(again.put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  EXPECT_EQ(again.get(), returned);
  EXPECT_EQ(allocator_->ReleaseBuffer(nullptr), E_POINTER);
  // The address of a local variable, which is not one of this allocator's samples.
  EXPECT_EQ(allocator_->ReleaseBuffer(reinterpret_cast<IMediaSample*>(&out)), E_INVALIDARG);

  // Decommitted with samples out: no new properties until they are home.
  ASSERT_EQ(allocator_->Decommit(), S_OK);
  // Both again and second are still out; once they are reset below, the same request succeeds.
  EXPECT_EQ(Configure(1, 8), VFW_E_BUFFERS_OUTSTANDING);
  BYTE* data = nullptr;
  ASSERT_EQ(second->GetPointer(&data), S_OK);
  std::fill(data, data + 16, BYTE{0x5A});  // still its own memory
  again.reset();
  second.reset();
  EXPECT_EQ(Configure(1, 8), S_OK);
}

TEST_F(MemAllocatorTest, WaitingGetBufferGetsTheNextReturnedSample) {
  ASSERT_EQ(Configure(1, 16), S_OK);
  ASSERT_EQ(allocator_->Commit(), S_OK);
  ComPtr<IMediaSample> held;
  ASSERT_EQ(allocator_->GetBuffer(held.put(), nullptr, nullptr, 0), S_OK);
  IMediaSample* const expected = held.get();

  // Set just before the waiter calls GetBuffer, so the 100 ms below are not spent waiting for the
  // thread to start.
  TestEvent calling;
  IMediaSample* got = nullptr;
  HRESULT hr = E_FAIL;
  TestThread waiter([&] {
    calling.Set();
    hr = allocator_->GetBuffer(&got, nullptr, nullptr, 0);
  });
  ASSERT_TRUE(calling.Wait());
  EXPECT_FALSE(waiter.Join(100)) << "GetBuffer returned with no sample free";
  // Returning the only sample is what wakes the waiter.
  held.reset();
  // hr and got are written by the other thread, so they may be read only after it has ended.
  ASSERT_TRUE(waiter.Join());
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(got, expected);
  // The raw pointer owns a reference. Kept, it would hold the allocator and fail the check in
  // TearDown.
  if (got) got->Release();
}

TEST_F(MemAllocatorTest, DecommitReleasesWaitersWithNotCommitted) {
  ASSERT_EQ(Configure(1, 16), S_OK);
  ASSERT_EQ(allocator_->Commit(), S_OK);
  // Stays out until the test ends, so only the decommit can end the wait.
  ComPtr<IMediaSample> held;
  ASSERT_EQ(allocator_->GetBuffer(held.put(), nullptr, nullptr, 0), S_OK);

  TestEvent calling;
  // A non-null start value: the released waiter must have set it to null.
  IMediaSample* got = reinterpret_cast<IMediaSample*>(this);
  HRESULT hr = E_FAIL;
  TestThread waiter([&] {
    calling.Set();
    hr = allocator_->GetBuffer(&got, nullptr, nullptr, 0);
  });
  ASSERT_TRUE(calling.Wait());
  EXPECT_FALSE(waiter.Join(100));
  ASSERT_EQ(allocator_->Decommit(), S_OK);
  ASSERT_TRUE(waiter.Join());
  EXPECT_EQ(hr, VFW_E_NOT_COMMITTED);
  EXPECT_EQ(got, nullptr);
}

TEST_F(MemAllocatorTest, AnOutstandingSampleKeepsItsAllocatorAlive) {
  ASSERT_EQ(Configure(1, 16), S_OK);
  ASSERT_EQ(allocator_->Commit(), S_OK);
  ComPtr<IMediaSample> sample;
  ASSERT_EQ(allocator_->GetBuffer(sample.put(), nullptr, nullptr, 0), S_OK);
  const LONG alive = ActiveObjectCount();
  // Detaching gives up the pointer without releasing it, so the count that Release returns can be
  // checked. It also leaves allocator_ null, which TearDown allows for.
  EXPECT_EQ(allocator_.detach()->Release(), 1u);  // the sample's hold
  EXPECT_EQ(ActiveObjectCount(), alive);
  BYTE* data = nullptr;
  ASSERT_EQ(sample->GetPointer(&data), S_OK);
  data[0] = 1;
  // The last sample going home drops the last reference, and the allocator is destroyed even
  // though nobody called Decommit. The object count falls by exactly one.
  sample.reset();
  EXPECT_EQ(ActiveObjectCount(), alive - 1);
}

TEST_F(MemAllocatorTest, AnsweredInterfaces) {
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(allocator_->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
  ComPtr<IMemAllocator> again;
  // Going through IUnknown and back must arrive at the same interface pointer.
  EXPECT_EQ(unknown->QueryInterface(IID_IMemAllocator, again.put_void()), S_OK);
  EXPECT_EQ(again.get(), allocator_.get());
  ComPtr<IUnknown> none;
  EXPECT_EQ(allocator_->QueryInterface(IID_IMediaSample, none.put_void()), E_NOINTERFACE);
  EXPECT_EQ(none.get(), nullptr);
}

}  // namespace
}  // namespace corvantis
