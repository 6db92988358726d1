// What the output pin hands upstream: IMediaSeeking and IMediaPosition to
// the pin feeding the input, quality notices after AlterQuality.
#include <gtest/gtest.h>

#include "framework/transform_input_pin.h"
#include "framework/transform_output_pin.h"
#include "tests/framework/graph_fixture.h"

namespace corvantis::testing {
namespace {

using UpstreamTest = GraphTest;

TEST_F(UpstreamTest, SeekingOnTheOutputPinReachesTheSource) {
  ConnectAll();
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(TransformOut()->QueryInterface(IID_IMediaSeeking, seeking.put_void()), S_OK);

  LONGLONG duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, CFrameSource::kDuration);
  // The answer has to come from the source: one call on the output pin makes one query there,
  // neither repeated nor answered from a stored value.
  EXPECT_EQ(source_->Seeking().durationQueries, 1);

  LONGLONG current = 1234;
  LONGLONG stop = 5678;
  ASSERT_EQ(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                  AM_SEEKING_AbsolutePositioning),
            S_OK);
  // A copy taken after the call, so the later calls do not change what is compared here.
  const SeekingRecord record = source_->Seeking();
  EXPECT_EQ(record.setPositionsCalls, 1);
  EXPECT_EQ(record.current, 1234);
  EXPECT_EQ(record.stop, 5678);
  EXPECT_EQ(record.currentFlags, static_cast<DWORD>(AM_SEEKING_AbsolutePositioning));

  LONGLONG gotCurrent = 0;
  LONGLONG gotStop = 0;
  ASSERT_EQ(seeking->GetPositions(&gotCurrent, &gotStop), S_OK);
  EXPECT_EQ(gotCurrent, 1234);
  EXPECT_EQ(gotStop, 5678);
  ASSERT_EQ(seeking->SetRate(2.0), S_OK);
  double rate = 0;
  ASSERT_EQ(seeking->GetRate(&rate), S_OK);
  EXPECT_EQ(rate, 2.0);
  GUID format = GUID_NULL;
  ASSERT_EQ(seeking->GetTimeFormat(&format), S_OK);
  EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
  // S_FALSE means "not supported" but is a success code, so it is compared exactly.
  EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
  EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), E_INVALIDARG);  // the source's answer
  DWORD capabilities = 0;
  ASSERT_EQ(seeking->GetCapabilities(&capabilities), S_OK);
  EXPECT_NE(capabilities & AM_SEEKING_CanGetDuration, 0u);
  EXPECT_EQ(seeking->GetDuration(nullptr), E_POINTER);
}

TEST_F(UpstreamTest, TheGraphsSeekingReachesTheSourceThroughThePlatformFilters) {
  ConnectAll();
  ComPtr<IMediaSeeking> graphSeeking;
  ASSERT_EQ(graph_.Graph()->QueryInterface(IID_IMediaSeeking, graphSeeking.put_void()), S_OK);
  // Platform filters sit between the graph and the transform here and may ask for the duration
  // more than once, so the test looks for an increase and not for a count of one.
  const LONG before = source_->Seeking().durationQueries;
  LONGLONG duration = 0;
  ASSERT_EQ(graphSeeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, CFrameSource::kDuration);
  EXPECT_GT(source_->Seeking().durationQueries, before);
}

TEST_F(UpstreamTest, WithoutAnUpstreamPinThereIsNothingToSeek) {
  ComPtr<IMediaSeeking> seeking;
  // The interface is there even with nothing connected. The missing upstream pin shows only when a
  // method is called, so a client may fetch the pointer before the graph is built.
  ASSERT_EQ(TransformOut()->QueryInterface(IID_IMediaSeeking, seeking.put_void()), S_OK);
  LONGLONG duration = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(seeking->SetRate(1.0), VFW_E_NOT_CONNECTED);
  // The pointer is tested before the connection: with both wrong, the answer is E_POINTER and not
  // VFW_E_NOT_CONNECTED.
  EXPECT_EQ(seeking->GetDuration(nullptr), E_POINTER);
  EXPECT_EQ(source_->Seeking().durationQueries, 0);
}

TEST_F(UpstreamTest, PositionGoesUpstreamTooAndHasNoDispatch) {
  ConnectInput();
  ComPtr<IMediaPosition> position;
  ASSERT_EQ(TransformOut()->QueryInterface(IID_IMediaPosition, position.put_void()), S_OK);
  REFTIME length = 0;
  EXPECT_EQ(position->get_Duration(&length), E_NOTIMPL);  // our source has no IMediaPosition
  EXPECT_EQ(position->get_Duration(nullptr), E_POINTER);
  // Starts at 5 to show that the count is set to 0 although the call itself answers E_NOTIMPL.
  UINT count = 5;
  EXPECT_EQ(position->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(count, 0u);
  // Goes from position to seeking to IPin and must end at the pin it began from: the interfaces
  // belong to one COM object, whichever of them is asked.
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(position->QueryInterface(IID_IMediaSeeking, seeking.put_void()), S_OK);
  ComPtr<IPin> pin;
  ASSERT_EQ(seeking->QueryInterface(IID_IPin, pin.put_void()), S_OK);
  EXPECT_EQ(pin.get(), TransformOut());
}

// Records the quality notices handed to it.
class QualitySink : public IQualityControl {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IQualityControl) {
      *ppv = static_cast<IQualityControl*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constant because the sink lives on the test's stack and must not be deleted by
  // a Release. QueryInterface takes no reference for the same reason.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override {
    ++notices;
    this->sender = sender;
    proportion = quality.Proportion;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSink(IQualityControl*) override { return S_OK; }

  int notices = 0;
  IBaseFilter* sender = nullptr;
  long proportion = 0;
};

TEST_F(UpstreamTest, QualityNoticesPassAlterQualityThenGoUpstream) {
  ConnectAll();
  ComPtr<IQualityControl> control;
  ASSERT_EQ(TransformOut()->QueryInterface(IID_IQualityControl, control.put_void()), S_OK);
  // A Famine notice with a proportion of 800 in 1000, 10000 units of 100 ns late, which is 1 ms,
  // at stream time 0.
  Quality quality = {Famine, 800, 10000, 0};
  // Our source's pin takes no notices: its answer comes back.
  EXPECT_EQ(control->Notify(graph_.Grabber(), quality), E_NOTIMPL);
  EXPECT_GE(IndexOf(transform_->Calls(), "AlterQuality"), 0);

  QualitySink sink;
  ASSERT_EQ(transform_->InputPin()->SetSink(&sink), S_OK);
  // With a sink set on the input pin the notice goes there instead of to the source's pin, so the
  // same call now returns the sink's S_OK.
  EXPECT_EQ(control->Notify(graph_.Grabber(), quality), S_OK);
  EXPECT_EQ(sink.notices, 1);
  // The grabber was named as the sender, but the sink must see the transform: each filter passes a
  // notice on in its own name.
  EXPECT_EQ(sink.sender, static_cast<IBaseFilter*>(transform_.get()));
  EXPECT_EQ(sink.proportion, 800);
  // The sink is a local variable, so the pin has to let go of it before the test returns.
  ASSERT_EQ(transform_->InputPin()->SetSink(nullptr), S_OK);
}

}  // namespace
}  // namespace corvantis::testing
