// The guarded allocator keeps IMemAllocator's rules: what SetProperties
// grants or refuses, buffers against their guards with the alignment and
// prefix granted, as many samples as granted and no more, GetBuffer
// blocking until a sample comes home or the allocator is decommitted, and
// the pages given back once the last sample is home.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <cstring>
#include <set>
#include <vector>

#include "tests/filter/fake_media_sample.h"
#include "tests/hardening/guarded/guard_mode_param.h"
#include "tests/hardening/guarded/guarded_allocator.h"
#include "tests/support/counting_unknown.h"
#include "tests/support/test_thread.h"

namespace corvantis::testing {
namespace {

// MEM_FREE means the address range itself was given up; pages that are merely decommitted would
// still report MEM_RESERVE.
bool IsFree(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  return VirtualQuery(address, &info, sizeof info) && info.State == MEM_FREE;
}

// Owns the allocator of one test; Release is checked by the samples' tests.
struct AllocatorRef {
  explicit AllocatorRef(GuardMode mode) : a(GuardedAllocator::Create(mode)) {}
  // Gives back only the reference from Create. Samples still out hold references of their own.
  ~AllocatorRef() {
    if (a) a->Release();
  }
  GuardedAllocator* operator->() const { return a; }
  GuardedAllocator* a;
};

// Gives null when GetBuffer fails, with the reason in hr if the caller asked for it. The default
// flags of 0 let the call block, so tests that expect a refusal for want of a free sample pass
// AM_GBF_NOWAIT.
IMediaSample* Take(GuardedAllocator* allocator, DWORD flags = 0, HRESULT* hr = nullptr) {
  IMediaSample* sample = nullptr;
  const HRESULT result = allocator->GetBuffer(&sample, nullptr, nullptr, flags);
  if (hr) *hr = result;
  return sample;
}

BYTE* PointerOf(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  return data;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores. The granted values are compared only when the result is
// S_OK.
struct PropertiesCase {
  const char* name;
  GuardMode mode;
  ALLOCATOR_PROPERTIES request;  // cBuffers, cbBuffer, cbAlign, cbPrefix
  HRESULT result;
  ALLOCATOR_PROPERTIES granted;
};

// Lets GoogleTest print a row by its name instead of dumping its bytes.
void PrintTo(const PropertiesCase& c, std::ostream* os) { *os << c.name; }

constexpr GuardMode kAfter = GuardMode::kAfter;
constexpr GuardMode kBefore = GuardMode::kBefore;

// Sizes round up only with the guard after the buffer: 100 at alignment 8 becomes 13 * 8 = 104,
// and 5000 at 4096 becomes 2 * 4096 = 8192. The prefix is never rounded. In TooLargeWithPrefix the
// buffer alone just reaches the limit, so the single prefix byte is what tips it over.
const PropertiesCase kPropertiesCases[] = {
    {"Plain", kAfter, {2, 903, 1, 0}, S_OK, {2, 903, 1, 0}},
    {"PlainBefore", kBefore, {2, 903, 1, 0}, S_OK, {2, 903, 1, 0}},
    // An aligned buffer that ends at the guard: the size rounds up.
    {"AlignedAfterRounds", kAfter, {1, 903, 16, 0}, S_OK, {1, 912, 16, 0}},
    // After the guard the start is aligned anyway: the size stays.
    {"AlignedBeforeKeeps", kBefore, {1, 903, 16, 0}, S_OK, {1, 903, 16, 0}},
    {"PrefixAfter", kAfter, {3, 100, 8, 12}, S_OK, {3, 104, 8, 12}},
    {"PrefixBefore", kBefore, {3, 100, 8, 12}, S_OK, {3, 100, 8, 12}},
    {"PageAligned", kAfter, {1, 5000, 4096, 0}, S_OK, {1, 8192, 4096, 0}},
    {"NoBytes", kAfter, {1, 0, 1, 0}, S_OK, {1, 0, 1, 0}},
    {"NoBytesBefore", kBefore, {1, 0, 1, 0}, S_OK, {1, 0, 1, 0}},
    {"AlignZero", kAfter, {1, 16, 0, 0}, VFW_E_BADALIGN, {}},
    {"AlignThree", kBefore, {1, 16, 3, 0}, VFW_E_BADALIGN, {}},
    {"AlignNegative", kAfter, {1, 16, -8, 0}, VFW_E_BADALIGN, {}},
    {"AlignTooLarge", kAfter, {1, 16, 131072, 0}, VFW_E_BADALIGN, {}},
    {"NoBuffers", kAfter, {0, 16, 1, 0}, E_INVALIDARG, {}},
    {"NegativeSize", kBefore, {1, -1, 1, 0}, E_INVALIDARG, {}},
    {"NegativePrefix", kAfter, {1, 16, 1, -1}, E_INVALIDARG, {}},
    {"TooLarge", kAfter, {1, 0x7FFFFFFF, 1, 0}, E_INVALIDARG, {}},
    {"TooLargeWithPrefix", kBefore, {1, 0x7FF00000 - 65536, 1, 1}, E_INVALIDARG, {}},
};

bool SameProperties(const ALLOCATOR_PROPERTIES& a, const ALLOCATOR_PROPERTIES& b) {
  return a.cBuffers == b.cBuffers && a.cbBuffer == b.cbBuffer && a.cbAlign == b.cbAlign &&
         a.cbPrefix == b.cbPrefix;
}

class AllocatorProperties : public ::testing::TestWithParam<PropertiesCase> {};

// Takes each row through SetProperties, then either checks that a refusal left the allocator unset
// or commits and inspects every buffer the grant promised.
TEST_P(AllocatorProperties, GrantsOrRefusesAndPlacesEveryBuffer) {
  const PropertiesCase& c = GetParam();
  AllocatorRef allocator(c.mode);
  ALLOCATOR_PROPERTIES request = c.request;
  // No row grants -7, so a field that SetProperties failed to write shows up in the comparison.
  ALLOCATOR_PROPERTIES actual = {-7, -7, -7, -7};
  ASSERT_EQ(allocator->SetProperties(&request, &actual), c.result);
  ALLOCATOR_PROPERTIES now = {};
  ASSERT_EQ(allocator->GetProperties(&now), S_OK);
  if (c.result != S_OK) {
    EXPECT_TRUE(SameProperties(now, ALLOCATOR_PROPERTIES{})) << "a refusal changes nothing";
    // The allocator is new, so after a refused request it must still behave as if no size had ever
    // been set.
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
    return;
  }
  EXPECT_TRUE(SameProperties(actual, c.granted));
  EXPECT_TRUE(SameProperties(now, c.granted));

  ASSERT_EQ(allocator->Commit(), S_OK);
  std::vector<IMediaSample*> samples;
  // The samples all stay out until the loop ends, so each Take has to find another free one.
  for (LONG i = 0; i < c.granted.cBuffers; ++i) {
    IMediaSample* sample = Take(allocator.a);
    ASSERT_NE(sample, nullptr);
    samples.push_back(sample);
    BYTE* data = PointerOf(sample);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(sample->GetSize(), c.granted.cbBuffer);
    EXPECT_EQ(sample->GetActualDataLength(), c.granted.cbBuffer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % c.granted.cbAlign, 0u);
    // The prefix and the buffer are usable; the guard is right beside them.
    if (c.granted.cbPrefix + c.granted.cbBuffer > 0) {
      // Writes from the first prefix byte to the last buffer byte, and would fault if the guard
      // reached into either.
      std::memset(data - c.granted.cbPrefix, 0x3C, c.granted.cbPrefix + c.granted.cbBuffer);
    }
    if (c.mode == kAfter) {
      EXPECT_TRUE(IsNoAccess(data + c.granted.cbBuffer));
    } else {
      // The start is aligned, so the prefix takes up whole alignment steps in front of it. With a
      // prefix of 12 and alignment 8 the gap is (12 + 7) / 8 * 8 = 16, and the guard's last byte
      // is at data - 17.
      const LONG gap = (c.granted.cbPrefix + c.granted.cbAlign - 1) / c.granted.cbAlign * c.granted.cbAlign;
      EXPECT_TRUE(IsNoAccess(data - gap - 1));
    }
  }
  for (IMediaSample* sample : samples) sample->Release();
  EXPECT_EQ(allocator->Decommit(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Table, AllocatorProperties, ::testing::ValuesIn(kPropertiesCases),
                         [](const ::testing::TestParamInfo<PropertiesCase>& info) {
                           return std::string(info.param.name);
                         });

class GuardedAllocatorTest : public ::testing::TestWithParam<GuardMode> {
 protected:
  // An alignment of 1 keeps the buffer at exactly the asked size in both modes, so tests can use
  // their own numbers for the bounds.
  void Setup(LONG buffers, LONG bytes) {
    ALLOCATOR_PROPERTIES request = {buffers, bytes, 1, 0}, actual = {};
    ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
  }
  AllocatorRef allocator_{GetParam()};
};

// Takes the three granted samples, is refused a fourth, and returns one to see it handed out
// again.
TEST_P(GuardedAllocatorTest, HandsOutAsManySamplesAsGrantedAndNoMore) {
  Setup(3, 40);
  std::set<BYTE*> buffers;
  IMediaSample* samples[3] = {};
  for (IMediaSample*& sample : samples) {
    // With AM_GBF_NOWAIT a missing sample fails the test instead of hanging it.
    sample = Take(allocator_.a, AM_GBF_NOWAIT);
    ASSERT_NE(sample, nullptr);
    buffers.insert(PointerOf(sample));
  }
  EXPECT_EQ(buffers.size(), 3u) << "three separate buffers";
  EXPECT_EQ(allocator_->Outstanding(), 3);
  // Three samples out plus the fixture's own reference make 4.
  EXPECT_EQ(allocator_->References(), 4) << "each sample out holds its allocator";
  HRESULT hr = S_OK;
  EXPECT_EQ(Take(allocator_.a, AM_GBF_NOWAIT, &hr), nullptr);
  EXPECT_EQ(hr, VFW_E_TIMEOUT);

  BYTE* const returned = PointerOf(samples[1]);
  samples[1]->Release();
  EXPECT_EQ(allocator_->Outstanding(), 2);
  IMediaSample* again = Take(allocator_.a, AM_GBF_NOWAIT);
  ASSERT_NE(again, nullptr);
  // Only one sample is home at this point, so the next one handed out must carry the same buffer.
  EXPECT_EQ(PointerOf(again), returned) << "the sample that came home";
  again->Release();
  samples[0]->Release();
  samples[2]->Release();
  EXPECT_EQ(allocator_->Outstanding(), 0);
  EXPECT_EQ(allocator_->References(), 1);
}

TEST_P(GuardedAllocatorTest, EveryCommitStartsFromClearedBuffers) {
  ALLOCATOR_PROPERTIES request = {2, 40, 4, 8}, actual = {};
  ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
  // The prefix counts as well: 8 bytes of it and 40 of buffer, 48 in all, since 40 is already a
  // multiple of 4.
  const size_t bytes = static_cast<size_t>(actual.cbPrefix + actual.cbBuffer);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(allocator_->Commit(), S_OK);
    IMediaSample* samples[2] = {};
    for (IMediaSample*& sample : samples) {
      sample = Take(allocator_.a, AM_GBF_NOWAIT);
      ASSERT_NE(sample, nullptr);
      BYTE* const first = PointerOf(sample) - actual.cbPrefix;
      EXPECT_EQ(std::vector<BYTE>(first, first + bytes), std::vector<BYTE>(bytes, 0))
          << "round " << round;
      // Dirties the whole block, so a second round that reused these bytes without clearing them
      // would fail the comparison above.
      std::memset(first, 0xEE, bytes);
    }
    // With every sample home, Decommit can let the pages go at once and the next Commit has to
    // allocate again.
    for (IMediaSample* sample : samples) sample->Release();
    ASSERT_EQ(allocator_->Decommit(), S_OK);
  }
}

TEST_P(GuardedAllocatorTest, CountsTheBuffersHandedOutByEveryGuardedAllocator) {
  Setup(1, 16);
  AllocatorRef other(GetParam());
  ALLOCATOR_PROPERTIES request = {1, 8, 1, 0}, actual = {};
  ASSERT_EQ(other->SetProperties(&request, &actual), S_OK);
  ASSERT_EQ(other->Commit(), S_OK);
  // The count covers the whole process, earlier tests included, so only the difference from here
  // means anything.
  const LONG before = GuardedAllocator::BuffersHandedOut();
  IMediaSample* mine = Take(allocator_.a);
  ASSERT_NE(mine, nullptr);
  HRESULT hr = S_OK;
  EXPECT_EQ(Take(allocator_.a, AM_GBF_NOWAIT, &hr), nullptr);
  EXPECT_EQ(hr, VFW_E_TIMEOUT);
  IMediaSample* theirs = Take(other.a);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(GuardedAllocator::BuffersHandedOut() - before, 2) << "a refusal hands out nothing";
  mine->Release();
  theirs->Release();
  EXPECT_EQ(other->Decommit(), S_OK);
}

// Holds the only sample, lets a second thread block in GetBuffer, and checks that releasing the
// sample wakes that thread with the very same buffer.
TEST_P(GuardedAllocatorTest, GetBufferWaitsForASampleToComeHome) {
  Setup(1, 16);
  IMediaSample* held = Take(allocator_.a);
  ASSERT_NE(held, nullptr);
  IMediaSample* got = nullptr;
  HRESULT hr = E_FAIL;
  // The thread writes got and hr by reference, so they are read only after Join.
  TestThread waiter([&] { got = Take(allocator_.a, 0, &hr); });
  // Bounded: the waiter must be inside GetBuffer before the sample returns.
  for (int i = 0; i < 500 && allocator_->Waiters() == 0; ++i) Sleep(10);
  ASSERT_EQ(allocator_->Waiters(), 1);
  EXPECT_FALSE(waiter.Finished());
  // Read before the release, because afterwards the sample may already belong to the waiter.
  BYTE* const buffer = PointerOf(held);
  held->Release();
  ASSERT_TRUE(waiter.Join());
  EXPECT_EQ(hr, S_OK);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(PointerOf(got), buffer);
  got->Release();
}

TEST_P(GuardedAllocatorTest, DecommitReleasesEveryWaiter) {
  Setup(1, 16);
  IMediaSample* held = Take(allocator_.a);
  ASSERT_NE(held, nullptr);
  // The 1 is a marker that is never dereferenced. It is neither null nor a real sample, so finding
  // null later proves that the thread stored what Take returned.
  IMediaSample* got[2] = {reinterpret_cast<IMediaSample*>(1), reinterpret_cast<IMediaSample*>(1)};
  HRESULT hr[2] = {E_FAIL, E_FAIL};
  TestThread first([&] { got[0] = Take(allocator_.a, 0, &hr[0]); });
  TestThread second([&] { got[1] = Take(allocator_.a, 0, &hr[1]); });
  for (int i = 0; i < 500 && allocator_->Waiters() < 2; ++i) Sleep(10);
  // Both threads must be counted as waiting before Decommit. One that came later would be refused
  // at the door, and the wake-up would go untested for it.
  ASSERT_EQ(allocator_->Waiters(), 2);
  // The held sample is still out, so nothing but the decommit can wake the two threads.
  EXPECT_EQ(allocator_->Decommit(), S_OK);
  ASSERT_TRUE(first.Join());
  ASSERT_TRUE(second.Join());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(hr[i], VFW_E_NOT_COMMITTED);
    EXPECT_EQ(got[i], nullptr);
  }
  held->Release();
}

TEST_P(GuardedAllocatorTest, DecommitGivesThePagesBackOnceTheLastSampleIsHome) {
  Setup(2, 5000);
  IMediaSample* held = Take(allocator_.a);
  ASSERT_NE(held, nullptr);
  BYTE* const buffer = PointerOf(held);
  EXPECT_EQ(allocator_->Decommit(), S_OK);
  HRESULT hr = S_OK;
  EXPECT_EQ(Take(allocator_.a, AM_GBF_NOWAIT, &hr), nullptr);
  // Only one of the two samples is out, so the refusal comes from the decommit and not from a
  // shortage, which would give VFW_E_TIMEOUT.
  EXPECT_EQ(hr, VFW_E_NOT_COMMITTED);
  // The sample still out keeps its buffer, and the properties cannot change.
  std::memset(buffer, 0x77, 5000);
  ALLOCATOR_PROPERTIES request = {1, 8, 1, 0}, actual = {};
  // The state that blocks the change here is the sample still out; the allocator is no longer
  // committed.
  EXPECT_EQ(allocator_->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
  held->Release();
  EXPECT_TRUE(IsFree(buffer)) << "the pages outlived the last sample";
  EXPECT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
  EXPECT_EQ(allocator_->Commit(), S_OK);
  IMediaSample* fresh = Take(allocator_.a);
  ASSERT_NE(fresh, nullptr);
  // The size of 8 shows that the new properties, and not the earlier 5000 bytes, shaped this
  // buffer.
  EXPECT_EQ(fresh->GetSize(), 8);
  fresh->Release();
}

// Walks one allocator through its states in order: unset, with properties, committed, with a
// sample out, decommitted. Each refusal depends on the state the lines before it have set up.
TEST_P(GuardedAllocatorTest, RefusesWhatTheStateDoesNotAllow) {
  ALLOCATOR_PROPERTIES request = {1, 8, 1, 0}, actual = {};
  HRESULT hr = S_OK;
  EXPECT_EQ(allocator_->Commit(), VFW_E_SIZENOTSET);
  // Flags of 0 would allow waiting, yet without a commit the call must return at once; if it
  // blocked, the test would hang.
  EXPECT_EQ(Take(allocator_.a, 0, &hr), nullptr);
  EXPECT_EQ(hr, VFW_E_NOT_COMMITTED);
  EXPECT_EQ(allocator_->SetProperties(nullptr, &actual), E_POINTER);
  EXPECT_EQ(allocator_->SetProperties(&request, nullptr), E_POINTER);
  EXPECT_EQ(allocator_->GetProperties(nullptr), E_POINTER);
  EXPECT_EQ(allocator_->GetBuffer(nullptr, nullptr, nullptr, 0), E_POINTER);
  ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
  ASSERT_EQ(allocator_->Commit(), S_OK);
  // A second Commit is accepted, as a second Decommit is at the end, so callers need not track the
  // state themselves.
  EXPECT_EQ(allocator_->Commit(), S_OK);
  // Being committed is enough for the refusal; no sample is out yet.
  EXPECT_EQ(allocator_->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);

  IMediaSample* ours = Take(allocator_.a);
  ASSERT_NE(ours, nullptr);
  FakeMediaSample foreign(8);
  EXPECT_EQ(allocator_->ReleaseBuffer(ours), S_OK);
  EXPECT_EQ(allocator_->ReleaseBuffer(&foreign), E_INVALIDARG);
  EXPECT_EQ(allocator_->ReleaseBuffer(nullptr), E_POINTER);
  EXPECT_EQ(allocator_->Outstanding(), 1) << "our samples come home by Release only";
  ours->Release();
  EXPECT_EQ(allocator_->Decommit(), S_OK);
  EXPECT_EQ(allocator_->Decommit(), S_OK);
}

TEST_P(GuardedAllocatorTest, GrantsWhatTheAdjustmentSays) {
  allocator_->SetGrantAdjustment(1, -1);
  ALLOCATOR_PROPERTIES request = {1, 903, 1, 0}, actual = {};
  ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
  // The adjustment is added to what was asked: 1 + 1 = 2 buffers and 903 - 1 = 902 bytes.
  EXPECT_EQ(actual.cBuffers, 2);
  EXPECT_EQ(actual.cbBuffer, 902);
  // A new adjustment replaces the last one. Had the two added up, the buffer count would be 1 + 1
  // - 1 = 1 instead of 0. The size, 903 - 1000, is held at 0.
  allocator_->SetGrantAdjustment(-1, -1000);
  ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
  EXPECT_EQ(actual.cBuffers, 0);
  EXPECT_EQ(actual.cbBuffer, 0);
  ASSERT_EQ(allocator_->Commit(), S_OK);
  HRESULT hr = S_OK;
  EXPECT_EQ(Take(allocator_.a, AM_GBF_NOWAIT, &hr), nullptr);
  EXPECT_EQ(hr, VFW_E_TIMEOUT) << "no buffer was granted";
}

TEST_P(GuardedAllocatorTest, AnAllocatorOutlivesItsOwnerWhileASampleIsOut) {
  // Held by a plain pointer, because AllocatorRef would release it a second time at the end of the
  // test.
  GuardedAllocator* allocator = GuardedAllocator::Create(GetParam());
  ALLOCATOR_PROPERTIES request = {1, 8, 1, 0}, actual = {};
  ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  IMediaSample* sample = Take(allocator);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(allocator->Decommit(), S_OK);
  // The 1 that remains is the reference held by the sample, so the allocator pointer must not be
  // used to keep anything alive from here on.
  EXPECT_EQ(allocator->Release(), 1u);
  std::memset(PointerOf(sample), 0x11, 8);
  EXPECT_EQ(sample->Release(), 0u);  // the allocator goes with it
}

// Sets times, flags and a media type on the only sample, reads them back through both sample
// interfaces, then releases it and takes it again to see them gone. The count of the unknown
// attached to the type shows how many copies of that type exist.
TEST_P(GuardedAllocatorTest, SamplesKeepTheirPropertiesUntilTheyAreHandedOutAgain) {
  Setup(1, 64);
  IMediaSample* sample = Take(allocator_.a);
  ASSERT_NE(sample, nullptr);
  REFERENCE_TIME start = 10, stop = 20;
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(sample->SetTime(&start, nullptr), S_OK);
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
  // A sample with only a start time reports a stop one unit later, 10 + 1 = 11, along with the
  // special success code.
  EXPECT_EQ(stop, 11);
  stop = 30;
  EXPECT_EQ(sample->SetTime(&start, &stop), S_OK);
  start = stop = 0;
  EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(stop, 30);
  LONGLONG mediaStart = 0, mediaStop = 0;
  EXPECT_EQ(sample->GetMediaTime(&mediaStart, &mediaStop), VFW_E_MEDIA_TIME_NOT_SET);
  // The length may run from 0 to the buffer's 64 bytes; one more or a negative one is refused.
  EXPECT_EQ(sample->SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(sample->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(sample->SetActualDataLength(64), S_OK);
  EXPECT_EQ(sample->SetSyncPoint(TRUE), S_OK);
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  EXPECT_EQ(sample->IsPreroll(), S_FALSE);
  EXPECT_EQ(sample->SetDiscontinuity(TRUE), S_OK);

  // An attached type is copied, format block and all, into a guarded block.
  CountingUnknown unknown;
  BYTE format[88] = {1, 2, 3};
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  type.pbFormat = format;
  type.cbFormat = sizeof format;
  // The object lives on the stack and counts references, so each copy of the type must take one
  // and give it back.
  type.pUnk = &unknown;
  EXPECT_EQ(sample->SetMediaType(&type), S_OK);
  AM_SAMPLE2_PROPERTIES props = {};
  IMediaSample2* sample2 = nullptr;
  ASSERT_EQ(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)), S_OK);
  ASSERT_EQ(sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)), S_OK);
  EXPECT_TRUE(props.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
  ASSERT_NE(props.pMediaType, nullptr);
  // A different address proves that the format bytes were copied; changing the local array later
  // would not touch the sample's type.
  EXPECT_NE(props.pMediaType->pbFormat, format);
  EXPECT_EQ(props.pMediaType->cbFormat, sizeof format);
  EXPECT_EQ(std::memcmp(props.pMediaType->pbFormat, format, sizeof format), 0);
  EXPECT_TRUE(IsNoAccess(GetParam() == kAfter ? props.pMediaType->pbFormat + sizeof format
                                              : props.pMediaType->pbFormat - 1));
  EXPECT_EQ(props.pbBuffer, PointerOf(sample));
  EXPECT_EQ(props.cbBuffer, 64);
  EXPECT_EQ(props.lActual, 64);
  // Set back as they were read, the properties name the sample's own type
  // record: it is copied anew, still against a guard, and the old one goes.
  EXPECT_EQ(unknown.count(), 1);
  // The source is the record about to be replaced, so its contents have to be copied before it is
  // freed. The count stays at 1: the new copy adds a reference and the old one drops its own.
  ASSERT_EQ(sample2->SetProperties(sizeof props, reinterpret_cast<const BYTE*>(&props)), S_OK);
  AM_SAMPLE2_PROPERTIES again = {};
  ASSERT_EQ(sample2->GetProperties(sizeof again, reinterpret_cast<BYTE*>(&again)), S_OK);
  EXPECT_TRUE(again.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
  ASSERT_NE(again.pMediaType, nullptr);
  ASSERT_EQ(again.pMediaType->cbFormat, sizeof format);
  EXPECT_EQ(std::memcmp(again.pMediaType->pbFormat, format, sizeof format), 0);
  EXPECT_TRUE(IsNoAccess(GetParam() == kAfter ? again.pMediaType->pbFormat + sizeof format
                                              : again.pMediaType->pbFormat - 1));
  EXPECT_EQ(unknown.count(), 1);
  // Gives back only the reference from QueryInterface; the sample itself is still out.
  sample2->Release();
  AM_MEDIA_TYPE* copy = nullptr;
  ASSERT_EQ(sample->GetMediaType(&copy), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->cbFormat, sizeof format);
  // One reference belongs to the type kept in the sample and one to the copy the caller now owns.
  EXPECT_EQ(unknown.count(), 2);
  // The caller frees all three parts of the copy: the format block, the reference and the record.
  // The record goes last because the other two are reached through it.
  CoTaskMemFree(copy->pbFormat);
  copy->pUnk->Release();
  CoTaskMemFree(copy);
  sample->Release();

  // Handed out again, the sample carries nothing of its last use.
  sample = Take(allocator_.a);
  ASSERT_NE(sample, nullptr);
  // The sample's reference on the unknown must be gone by now, before the stack object goes out of
  // scope.
  EXPECT_EQ(unknown.count(), 0);
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
  // No type attached is a success code, S_FALSE, with a null pointer, so a caller has to look at
  // the pointer before using it.
  EXPECT_EQ(sample->GetMediaType(&copy), S_FALSE);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(sample->GetActualDataLength(), 64);
  sample->Release();
}

// Runs every TEST_P of the fixture twice, once for each side the guard can be on.
INSTANTIATE_TEST_SUITE_P(BothModes, GuardedAllocatorTest, BothGuardModes(), GuardModeCaseName);

}  // namespace
}  // namespace corvantis::testing
