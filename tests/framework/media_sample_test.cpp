/*
 * Exercises the samples that CMemAllocator hands out, through IMediaSample and IMediaSample2. The
 * fixture commits a pool of one 64-byte buffer and takes its sample, which the tests change
 * through one interface and read back through the same or the other. Because the pool holds a
 * single buffer, giving the sample back and asking again must yield that buffer, which is how the
 * recycling test sees whether old state survives. References matter throughout: the sample has to
 * go home before the allocator can be released for the last time.
 */
#include "framework/media_sample.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <cstddef>
#include <cstring>

#include "framework/com_ptr.h"
#include "framework/media_type.h"
#include "framework/mem_allocator.h"
#include "tests/support/com_test.h"
#include "tests/support/counting_unknown.h"
#include "tests/support/video_types.h"

namespace corvantis {
namespace {

using testing::ComTest;

constexpr LONG kBufferBytes = 64;

class MediaSampleTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    allocator_ = ComPtr<IMemAllocator>(new CMemAllocator());
    // In order: one buffer, kBufferBytes long, alignment 1, no prefix. Size and alignment leave
    // nothing to round, so the tests can expect a capacity of exactly 64.
    ALLOCATOR_PROPERTIES request = {1, kBufferBytes, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    // Flags of 0 allow a wait, but the pool was just committed and its one buffer is free.
    ASSERT_EQ(allocator_->GetBuffer(sample_.put(), nullptr, nullptr, 0), S_OK);
  }
  void TearDown() override {
    // The sample holds a reference on its allocator, so it must be dropped first or the release
    // below would not be the last one.
    sample_.reset();
    allocator_->Decommit();
    EXPECT_TRUE(testing::ReleaseLast(allocator_));
    ComTest::TearDown();
  }

  // Returns the sample and takes the (only) buffer again.
  void Recycle() {
    // The old sample must go first, since no second buffer exists. AM_GBF_NOWAIT turns a reference
    // left somewhere into a failed assertion instead of an endless wait.
    sample_.reset();
    ASSERT_EQ(allocator_->GetBuffer(sample_.put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  }

  ComPtr<IMemAllocator> allocator_;
  ComPtr<IMediaSample> sample_;
};

TEST_F(MediaSampleTest, TimesReportWhatWasSet) {
  REFERENCE_TIME start = 1000;
  REFERENCE_TIME stop = 2000;
  // Sentinel: still -1 after the failing GetTime, it proves that the call left the output alone.
  REFERENCE_TIME gotStart = -1;
  REFERENCE_TIME gotStop = -1;
  EXPECT_EQ(sample_->GetTime(&gotStart, &gotStop), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(gotStart, -1);
  EXPECT_EQ(sample_->GetTime(nullptr, &gotStop), E_POINTER);

  ASSERT_EQ(sample_->SetTime(&start, &stop), S_OK);
  EXPECT_EQ(sample_->GetTime(&gotStart, &gotStop), S_OK);
  EXPECT_EQ(gotStart, 1000);
  EXPECT_EQ(gotStop, 2000);

  // A start without a stop is stored as open-ended. GetTime then makes up a stop one unit after
  // the start, 1000 + 1 = 1001, and says so with VFW_S_NO_STOP_TIME.
  ASSERT_EQ(sample_->SetTime(&start, nullptr), S_OK);
  EXPECT_EQ(sample_->GetTime(&gotStart, &gotStop), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(gotStart, 1000);
  EXPECT_EQ(gotStop, 1001);

  // A null start clears the time altogether.
  ASSERT_EQ(sample_->SetTime(nullptr, nullptr), S_OK);
  EXPECT_EQ(sample_->GetTime(&gotStart, &gotStop), VFW_E_SAMPLE_TIME_NOT_SET);

  LONGLONG mediaStart = 5;
  LONGLONG mediaStop = 6;
  LONGLONG gotMediaStart = -1;
  LONGLONG gotMediaStop = -1;
  EXPECT_EQ(sample_->GetMediaTime(&gotMediaStart, &gotMediaStop), VFW_E_MEDIA_TIME_NOT_SET);
  // Media times are stricter than stream times: a start without a stop is refused, and only two
  // nulls clear them.
  EXPECT_EQ(sample_->SetMediaTime(&mediaStart, nullptr), E_POINTER);
  ASSERT_EQ(sample_->SetMediaTime(&mediaStart, &mediaStop), S_OK);
  EXPECT_EQ(sample_->GetMediaTime(&gotMediaStart, &gotMediaStop), S_OK);
  EXPECT_EQ(gotMediaStart, 5);
  EXPECT_EQ(gotMediaStop, 6);
  ASSERT_EQ(sample_->SetMediaTime(nullptr, nullptr), S_OK);
  EXPECT_EQ(sample_->GetMediaTime(&gotMediaStart, &gotMediaStop), VFW_E_MEDIA_TIME_NOT_SET);
}

TEST_F(MediaSampleTest, FlagsAreIndependent) {
  // Pairs a setter with its getter as member pointers, so one loop can test each flag against the
  // others.
  struct Flag {
    const char* name;
    HRESULT (STDMETHODCALLTYPE IMediaSample::*set)(BOOL);
    HRESULT (STDMETHODCALLTYPE IMediaSample::*is)();
  };
  static const Flag flags[] = {
      {"sync point", &IMediaSample::SetSyncPoint, &IMediaSample::IsSyncPoint},
      {"preroll", &IMediaSample::SetPreroll, &IMediaSample::IsPreroll},
      {"discontinuity", &IMediaSample::SetDiscontinuity, &IMediaSample::IsDiscontinuity},
  };
  IMediaSample* s = sample_.get();
  for (const Flag& on : flags) {
    EXPECT_EQ((s->*on.set)(TRUE), S_OK);
    for (const Flag& probe : flags) {
      // With one flag on, its own getter answers S_OK and the other two S_FALSE. Two flags sharing
      // a bit would fail here, and the message names both.
      EXPECT_EQ((s->*probe.is)(), &probe == &on ? S_OK : S_FALSE) << on.name << " / " << probe.name;
    }
    // Switched off again before the next round, which expects exactly one flag to be on.
    EXPECT_EQ((s->*on.set)(FALSE), S_OK);
    EXPECT_EQ((s->*on.is)(), S_FALSE) << on.name;
  }
}

TEST_F(MediaSampleTest, ActualLengthStaysWithinTheBuffer) {
  // 65 and -1 lie just outside the range 0 to 64. Both are refused, and the length stays at the
  // full 64 that a new sample reports.
  EXPECT_EQ(sample_->SetActualDataLength(kBufferBytes + 1), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(sample_->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(sample_->GetActualDataLength(), kBufferBytes);
  EXPECT_EQ(sample_->SetActualDataLength(0), S_OK);
  EXPECT_EQ(sample_->GetActualDataLength(), 0);
  EXPECT_EQ(sample_->SetActualDataLength(kBufferBytes), S_OK);
  EXPECT_EQ(sample_->GetActualDataLength(), kBufferBytes);
  EXPECT_EQ(sample_->GetPointer(nullptr), E_POINTER);
}

TEST_F(MediaSampleTest, AttachedMediaTypeIsACopyBothWays) {
  testing::CountingUnknown unknown;
  CMediaType type = testing::MakeRgbType(MEDIASUBTYPE_RGB32, 4, 2);
  type.pUnk = &unknown;
  // This is the reference the local type owns and gives up when it is destroyed. The count is now
  // 1, and the expectations below build on that.
  unknown.AddRef();

  // A non-null start value that is never dereferenced: it shows that GetMediaType writes null even
  // when it only answers S_FALSE.
  AM_MEDIA_TYPE* got = reinterpret_cast<AM_MEDIA_TYPE*>(this);
  EXPECT_EQ(sample_->GetMediaType(&got), S_FALSE);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(sample_->GetMediaType(nullptr), E_POINTER);

  ASSERT_EQ(sample_->SetMediaType(&type), S_OK);
  // One reference for the local type and one for the copy inside the sample.
  EXPECT_EQ(unknown.count(), 2);
  ASSERT_EQ(sample_->GetMediaType(&got), S_OK);
  ASSERT_NE(got, nullptr);
  EXPECT_NE(got->pbFormat, type.pbFormat);
  // The temporary takes and drops its own reference within this statement, so the next line counts
  // just three holders: the local type, the sample and got.
  EXPECT_TRUE(CMediaType(*got) == type);
  EXPECT_EQ(unknown.count(), 3);
  // The caller owns the returned type, and freeing it must leave the sample's copy intact.
  DeleteMediaType(got);
  EXPECT_EQ(unknown.count(), 2);

  // Null detaches the type and lets go of the sample's reference on pUnk.
  ASSERT_EQ(sample_->SetMediaType(nullptr), S_OK);
  EXPECT_EQ(unknown.count(), 1);
  EXPECT_EQ(sample_->GetMediaType(&got), S_FALSE);
}

TEST_F(MediaSampleTest, ARecycledSampleStartsClean) {
  REFERENCE_TIME start = 10;
  REFERENCE_TIME stop = 20;
  LONGLONG mediaStart = 1;
  LONGLONG mediaStop = 2;
  CMediaType type = testing::MakeRgbType(MEDIASUBTYPE_RGB24, 4, 2);
  sample_->SetTime(&start, &stop);
  sample_->SetMediaTime(&mediaStart, &mediaStop);
  sample_->SetSyncPoint(TRUE);
  sample_->SetPreroll(TRUE);
  sample_->SetDiscontinuity(TRUE);
  sample_->SetActualDataLength(3);
  sample_->SetMediaType(&type);
  ComPtr<IMediaSample2> second;
  ASSERT_EQ(sample_->QueryInterface(IID_IMediaSample2, second.put_void()), S_OK);
  AM_SAMPLE2_PROPERTIES props = {};
  // Read first so that writing the structure back changes the stream id and keeps the rest.
  ASSERT_EQ(second->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  props.dwStreamId = AM_STREAM_CONTROL;
  ASSERT_EQ(second->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  // This pointer refers to the same sample. Left in place, it would keep the buffer out of the
  // pool and Recycle would time out.
  second.reset();

  Recycle();
  EXPECT_EQ(sample_->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(sample_->GetMediaTime(&mediaStart, &mediaStop), VFW_E_MEDIA_TIME_NOT_SET);
  EXPECT_EQ(sample_->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(sample_->IsPreroll(), S_FALSE);
  EXPECT_EQ(sample_->IsDiscontinuity(), S_FALSE);
  // Back to the full 64 bytes from the 3 set above.
  EXPECT_EQ(sample_->GetActualDataLength(), kBufferBytes);
  AM_MEDIA_TYPE* got = nullptr;
  EXPECT_EQ(sample_->GetMediaType(&got), S_FALSE);
  ASSERT_EQ(sample_->QueryInterface(IID_IMediaSample2, second.put_void()), S_OK);
  ASSERT_EQ(second->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  EXPECT_EQ(props.dwStreamId, static_cast<DWORD>(AM_STREAM_MEDIA));
  // Zero covers the time, type-change and other bits together, beyond what the single getters
  // show.
  EXPECT_EQ(props.dwSampleFlags, 0u);
}

TEST_F(MediaSampleTest, PropertiesMirrorTheSampleAndSetItWhole) {
  ComPtr<IMediaSample2> sample2;
  ASSERT_EQ(sample_->QueryInterface(IID_IMediaSample2, sample2.put_void()), S_OK);
  REFERENCE_TIME start = 300;
  REFERENCE_TIME stop = 400;
  sample_->SetTime(&start, &stop);
  sample_->SetSyncPoint(TRUE);
  sample_->SetActualDataLength(9);

  AM_SAMPLE2_PROPERTIES props;
  // The 0xCC fill makes a field that GetProperties skips stand out.
  std::memset(&props, 0xCC, sizeof(props));
  ASSERT_EQ(sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  EXPECT_EQ(props.cbData, sizeof(props));
  // SetTime with both ends gives the two time bits, and the sync point appears as
  // AM_SAMPLE_SPLICEPOINT.
  EXPECT_EQ(props.dwSampleFlags, static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID |
                                                    AM_SAMPLE_SPLICEPOINT));
  EXPECT_EQ(props.lActual, 9);
  EXPECT_EQ(props.tStart, 300);
  EXPECT_EQ(props.tStop, 400);
  EXPECT_EQ(props.dwStreamId, static_cast<DWORD>(AM_STREAM_MEDIA));
  EXPECT_EQ(props.pMediaType, nullptr);
  BYTE* data = nullptr;
  sample_->GetPointer(&data);
  EXPECT_EQ(props.pbBuffer, data);
  EXPECT_EQ(props.cbBuffer, kBufferBytes);

  // A short read fills only what was asked for.
  AM_SAMPLE2_PROPERTIES partial;
  std::memset(&partial, 0xCC, sizeof(partial));
  // Cuts the structure right before lActual, so the flags are still inside and lActual must keep
  // its 0xCC bytes.
  const DWORD head = offsetof(AM_SAMPLE2_PROPERTIES, lActual);
  ASSERT_EQ(sample2->GetProperties(head, reinterpret_cast<BYTE*>(&partial)), S_OK);
  EXPECT_EQ(partial.cbData, head);
  EXPECT_EQ(partial.dwSampleFlags, props.dwSampleFlags);
  EXPECT_EQ(partial.lActual, static_cast<LONG>(0xCCCCCCCC));
  EXPECT_EQ(sample2->GetProperties(sizeof(props) + 1, reinterpret_cast<BYTE*>(&props)), E_INVALIDARG);

  CMediaType type = testing::MakeRgbType(MEDIASUBTYPE_RGB24, 2, 2);
  // The flags decide which fields count. Without AM_SAMPLE_STOPVALID the 400 still in tStop is
  // ignored, and without AM_SAMPLE_SPLICEPOINT the sync point is cleared.
  props.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_PREROLL | AM_SAMPLE_TYPECHANGED;
  props.tStart = 7;
  props.lActual = 4;
  props.dwStreamId = AM_STREAM_CONTROL;
  props.pMediaType = &type;
  ASSERT_EQ(sample2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  REFERENCE_TIME gotStart = 0;
  REFERENCE_TIME gotStop = 0;
  EXPECT_EQ(sample_->GetTime(&gotStart, &gotStop), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(gotStart, 7);
  EXPECT_EQ(sample_->IsPreroll(), S_OK);
  EXPECT_EQ(sample_->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(sample_->GetActualDataLength(), 4);
  AM_MEDIA_TYPE* attached = nullptr;
  ASSERT_EQ(sample_->GetMediaType(&attached), S_OK);
  EXPECT_TRUE(CMediaType(*attached) == type);
  DeleteMediaType(attached);

  // Refused requests change nothing.
  AM_SAMPLE2_PROPERTIES bad = props;
  bad.lActual = kBufferBytes + 1;
  EXPECT_EQ(sample2->SetProperties(sizeof(bad), reinterpret_cast<BYTE*>(&bad)), VFW_E_BUFFER_OVERFLOW);
  bad = props;
  // The flags still hold AM_SAMPLE_TYPECHANGED, which contradicts a null type.
  bad.pMediaType = nullptr;
  EXPECT_EQ(sample2->SetProperties(sizeof(bad), reinterpret_cast<BYTE*>(&bad)), E_INVALIDARG);
  // A short structure may be read, as above, but not written.
  EXPECT_EQ(sample2->SetProperties(head, reinterpret_cast<BYTE*>(&props)), E_INVALIDARG);
  EXPECT_EQ(sample2->SetProperties(sizeof(props), nullptr), E_POINTER);
  EXPECT_EQ(sample_->GetActualDataLength(), 4);
  EXPECT_EQ(sample_->IsPreroll(), S_OK);
}

}  // namespace
}  // namespace corvantis
