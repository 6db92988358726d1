// Samples through the transform in the platform's graph: times and marks,
// refusals, non-media samples, media type changes, flushing, end of stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "framework/transform_input_pin.h"
#include "framework/transform_output_pin.h"
#include "tests/framework/graph_fixture.h"

namespace corvantis::testing {
namespace {

using Calls = std::vector<std::string>;

using StreamingTest = GraphTest;

// EC_COMPLETE reaches the application only after the renderer has seen the end of the stream, so
// the wait shows that the end crossed the transform as well as the frames. Frame i spans i to i +
// 1 frame times: frame 2 must arrive with start 2 * kFrameTime and stop 3 * kFrameTime.
TEST_F(StreamingTest, FramesArriveWholeWithTheirTimesAndEndOfStreamCompletes) {
  ConnectAll();
  RunGraph();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PushFrame(i), S_OK) << i;
  EXPECT_EQ(source_->DeliverEndOfStream(), S_OK);
  EXPECT_TRUE(graph_.WaitForEvent(EC_COMPLETE, kDeadlockTimeoutMs));

  const auto samples = graph_.Recorder().Samples();
  ASSERT_EQ(samples.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(samples[i].bytes, FrameBytesOf(i));
    EXPECT_EQ(samples[i].timeResult, S_OK);
    EXPECT_EQ(samples[i].start, i * kFrameTime);
    EXPECT_EQ(samples[i].stop, (i + 1) * kFrameTime);
  }
  const Calls calls = transform_->Calls();
  // The call log is not cleared in this test, so it is counted and searched here, not compared
  // whole as in the tests that call ClearCalls first.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Transform"), 3);
  EXPECT_GE(IndexOf(calls, "EndOfStream"), 0);
}

TEST_F(StreamingTest, OutputSamplesCarryTheInputsTimesAndMarks) {
  struct Case {
    const char* what;
    FrameMarks marks;
    HRESULT timeResult;
    // For a sample with a start and no stop, IMediaSample::GetTime answers VFW_S_NO_STOP_TIME and
    // gives start + 1 as the stop, hence 501 for a start of 500.
    REFERENCE_TIME stop;  // as the output reports it
  };
  // Times are filled in even when their flag is off, so a value that leaks past its flag shows. In
  // the "start only" case m.stop is still 900, yet the output must report 501.
  auto marks = [](bool timed, bool stopTimed, bool mediaTimed, bool sync, bool preroll, bool discontinuity) {
    FrameMarks m;
    m.timed = timed;
    m.start = 500;
    m.stopTimed = stopTimed;
    m.stop = 900;
    m.mediaTimed = mediaTimed;
    m.mediaStart = 40;
    m.mediaStop = 41;
    m.syncPoint = sync;
    m.preroll = preroll;
    m.discontinuity = discontinuity;
    return m;
  };
  const Case cases[] = {
      {"start and stop, sync point", marks(true, true, false, true, false, false), S_OK, 900},
      {"start only", marks(true, false, false, true, false, false), VFW_S_NO_STOP_TIME, 501},
      {"no time", marks(false, false, false, true, false, false), VFW_E_SAMPLE_TIME_NOT_SET, 0},
      {"media times", marks(true, true, true, true, false, false), S_OK, 900},
      {"no sync point", marks(true, true, false, false, false, false), S_OK, 900},
      {"preroll", marks(true, true, false, true, true, false), S_OK, 900},
      {"discontinuity", marks(true, true, false, true, false, true), S_OK, 900},
  };
  ConnectAll();
  RunGraph();
  // The cases run one after another through the same stream, so a mark left over from an earlier
  // sample is caught too: "media times" comes just before "no sync point", which must report
  // VFW_E_MEDIA_TIME_NOT_SET again.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::vector<BYTE> bytes = FrameBytesOf(static_cast<int>(i));
    ASSERT_EQ(source_->DeliverFrame(bytes.data(), kFrameBytes, cases[i].marks), S_OK) << cases[i].what;
  }
  const auto samples = graph_.Recorder().Samples();
  ASSERT_EQ(samples.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const GrabbedSample& got = samples[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(got.bytes, FrameBytesOf(static_cast<int>(i)));
    EXPECT_EQ(got.timeResult, c.timeResult);
    // VFW_S_NO_STOP_TIME is a success code, so the "start only" case is still compared here; only
    // the untimed case, whose start and stop mean nothing, is left out.
    if (SUCCEEDED(c.timeResult)) {
      EXPECT_EQ(got.start, 500);
      EXPECT_EQ(got.stop, c.stop);
    }
    EXPECT_EQ(got.mediaTimeResult, c.marks.mediaTimed ? S_OK : VFW_E_MEDIA_TIME_NOT_SET);
    if (c.marks.mediaTimed) {
      EXPECT_EQ(got.mediaStart, 40);
      EXPECT_EQ(got.mediaStop, 41);
    }
    EXPECT_EQ(got.syncPoint, c.marks.syncPoint);
    EXPECT_EQ(got.preroll, c.marks.preroll);
    EXPECT_EQ(got.discontinuity, c.marks.discontinuity);
  }
}

TEST_F(StreamingTest, ReceiveRefusesAWrongCallInTheOrderStatePointerConnection) {
  // The output stays unconnected for the whole test. That lets each later check of the order be
  // seen: a call with several things wrong must answer with the first of them.
  ConnectInput();
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(TransformIn()->QueryInterface(IID_IMemInputPin, input.put_void()), S_OK);
  // Stopped comes first, even for a null sample and an unconnected output.
  EXPECT_EQ(input->Receive(nullptr), VFW_E_WRONG_STATE);
  EXPECT_EQ(TransformIn()->EndOfStream(), VFW_E_WRONG_STATE);
  RunGraph();
  // Running now, with both a null sample and no output connection: E_POINTER shows that the
  // pointer is tested before the connection. Only a real frame, in the next call, gets as far as
  // VFW_E_NOT_CONNECTED.
  EXPECT_EQ(input->Receive(nullptr), E_POINTER);
  EXPECT_EQ(PushFrame(0), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(source_->DeliverEndOfStream(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(source_->DeliverBeginFlush(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(transform_->TransformCount(), 0);
  long processed = 7;
  EXPECT_EQ(input->ReceiveMultiple(nullptr, 1, &processed), E_POINTER);
  EXPECT_EQ(input->ReceiveCanBlock(), S_FALSE) << "nothing downstream can block";
}

TEST_F(StreamingTest, NothingIsDeliveredWhileStoppedOrFlushing) {
  ConnectAll();
  RunGraph();
  ASSERT_EQ(PushFrame(0), S_OK);

  ASSERT_EQ(source_->DeliverBeginFlush(), S_OK);
  // S_FALSE is a success code, so the exact value matters: a SUCCEEDED test could not tell a frame
  // turned away during the flush from one that was delivered.
  EXPECT_EQ(PushFrame(1), S_FALSE);
  EXPECT_EQ(source_->DeliverEndOfStream(), S_FALSE);
  ASSERT_EQ(source_->DeliverEndFlush(), S_OK);
  ASSERT_EQ(PushFrame(2), S_OK);

  // A sample taken while running and handed over after the stop.
  IMediaSample* late = nullptr;
  // The buffer has to be taken before the stop, because a stopped connection's allocator is
  // decommitted and hands out no buffers. The reference belongs to the test, which releases it
  // after the refused delivery.
  ASSERT_EQ(source_->Pin()->GetDeliveryBuffer(&late, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(graph_.Stop(), S_OK);
  EXPECT_EQ(source_->Pin()->Deliver(late), VFW_E_WRONG_STATE);
  late->Release();

  const auto samples = graph_.Recorder().Samples();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].bytes, FrameBytesOf(0));
  EXPECT_EQ(samples[1].bytes, FrameBytesOf(2));
  // The two are frames 0 and 2. Frame 1, pushed during the flush, and the late sample must be
  // turned away before Transform is called, not merely dropped after it.
  EXPECT_EQ(transform_->TransformCount(), 2);
  const Calls calls = transform_->Calls();
  const int begin = IndexOf(calls, "BeginFlush");
  ASSERT_GE(begin, 0);
  EXPECT_GT(IndexOf(calls, "EndFlush", begin), begin);
}

TEST_F(StreamingTest, ANonMediaSampleGoesDownstreamUntouched) {
  ConnectAll();
  RunGraph();
  // Kept only to compare addresses after the delivery. The recorder must have seen this very
  // sample object, which rules out a copy into an output buffer.
  const void* sent = nullptr;
  const HRESULT hr = source_->DeliverPrepared([&](IMediaSample* sample) {
    sent = sample;
    ComPtr<IMediaSample2> properties;
    ASSERT_EQ(sample->QueryInterface(IID_IMediaSample2, properties.put_void()), S_OK);
    // The properties are read first and written back with two fields changed, so the rest of the
    // structure keeps what the sample already had. A stream id other than AM_STREAM_MEDIA marks
    // the sample as non-media, and lActual cuts its data to the three bytes written below.
    AM_SAMPLE2_PROPERTIES p = {};
    ASSERT_EQ(properties->GetProperties(sizeof(p), reinterpret_cast<BYTE*>(&p)), S_OK);
    p.dwStreamId = AM_STREAM_CONTROL;
    p.lActual = 3;
    ASSERT_EQ(properties->SetProperties(sizeof(p), reinterpret_cast<BYTE*>(&p)), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    data[0] = 0x11;
    data[1] = 0x22;
    data[2] = 0x33;
  });
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(transform_->TransformCount(), 0);
  const auto samples = graph_.Recorder().Samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].identity, sent);
  EXPECT_EQ(samples[0].bytes, (std::vector<BYTE>{0x11, 0x22, 0x33}));
}

TEST_F(StreamingTest, ASampleWithAnAcceptedNewTypeIsTestedAndDelivered) {
  ConnectAll();
  RunGraph();
  // Drops the calls logged while connecting and starting, so that the list compared below holds
  // only what this one sample caused.
  transform_->ClearCalls();
  CMediaType changed = SourceType();
  // AvgTimePerFrame counts units of 100 ns, so 333333 is about 30 frames a second. Subtype and
  // picture size stay as they were, and a frame of kFrameBytes still fits the type.
  reinterpret_cast<VIDEOINFOHEADER*>(changed.pbFormat)->AvgTimePerFrame = 333333;
  const std::vector<BYTE> bytes = FrameBytesOf(5);
  const HRESULT hr = source_->DeliverPrepared([&](IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::copy(bytes.begin(), bytes.end(), data);
    sample->SetActualDataLength(kFrameBytes);
    sample->SetMediaType(&changed);
  });
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(transform_->Calls(), (Calls{"CheckInputType", "CheckTransform", "Transform"}));
  const auto samples = graph_.Recorder().Samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].bytes, bytes);
  EXPECT_TRUE(transform_->InputPin()->CurrentMediaType() == SourceType());  // the connection keeps its type
}

// A source may put its type on every sample. Only a type that differs from
// the stream's current one, in any field but pUnk, is tested again; a type
// the stream already has changes nothing.
TEST_F(StreamingTest, OnlyASampleTypeThatDiffersFromTheStreamsIsTested) {
  ConnectAll();
  RunGraph();
  const CMediaType original = SourceType();
  // The two variants differ from the original in different places: this one inside the format
  // block, the next one only in the sample size outside it. A comparison that looked at just one
  // of the two places would miss a change.
  CMediaType slower = original;
  reinterpret_cast<VIDEOINFOHEADER*>(slower.pbFormat)->AvgTimePerFrame = 333333;
  CMediaType resized = original;  // the same block, another sample size
  resized.SetSampleSize(kFrameBytes + 4);
  const Calls tested = {"CheckInputType", "CheckTransform", "Transform"};
  const Calls untested = {"Transform"};
  struct Step {
    const char* what;
    const CMediaType* stamped;
    Calls expected;
  };
  // The order is part of the test, since each expectation depends on the type the steps before it
  // left current. A sample with no type keeps the current one: after "no type" the stream is still
  // on the slower type, so "that type once more" is not tested.
  const Step steps[] = {
      {"the connection's own type", &original, untested},
      {"a new type", &slower, tested},
      {"that type again", &slower, untested},
      {"no type", nullptr, untested},
      {"that type once more", &slower, untested},
      {"back to the first type", &original, tested},
      {"the first type again", &original, untested},
      {"another sample size only", &resized, tested},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    transform_->ClearCalls();
    const std::vector<BYTE> bytes = FrameBytesOf(index++);
    const HRESULT hr = source_->DeliverPrepared([&](IMediaSample* sample) {
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      std::copy(bytes.begin(), bytes.end(), data);
      sample->SetActualDataLength(kFrameBytes);
      if (step.stamped) sample->SetMediaType(const_cast<CMediaType*>(step.stamped));
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(transform_->Calls(), step.expected);
  }
  const auto samples = graph_.Recorder().Samples();
  ASSERT_EQ(samples.size(), std::size(steps));
  // After eight steps index is 8, so the last sample must hold the bytes of frame 7. The bytes
  // show that Transform worked on the frame of its own step.
  EXPECT_EQ(samples.back().bytes, FrameBytesOf(index - 1));
  // The last step left the stream on the resized type, but the connection must still report the
  // type it was made with.
  EXPECT_TRUE(transform_->InputPin()->CurrentMediaType() == SourceType());
}

// The stream's type goes with the connection: after a reconnection the
// type a sample brought before is new again.
TEST_F(StreamingTest, AReconnectedStreamTestsASampleTypeSeenBefore) {
  CMediaType slower = SourceType();
  reinterpret_cast<VIDEOINFOHEADER*>(slower.pbFormat)->AvgTimePerFrame = 333333;
  // The same stamped sample is pushed before and after the reconnection, so a different answer can
  // only come from what the stream remembers.
  const auto pushStamped = [&] {
    return source_->DeliverPrepared([&](IMediaSample* sample) {
      sample->SetActualDataLength(kFrameBytes);
      sample->SetMediaType(&slower);
    });
  };
  ConnectAll();
  RunGraph();
  ASSERT_EQ(pushStamped(), S_OK);
  ASSERT_EQ(graph_.Stop(), S_OK);
  // The graph must be stopped before pins can part, and IFilterGraph::Disconnect breaks just the
  // end it is given. Both pins are therefore disconnected, or the source would still count as
  // connected and ConnectInput would fail.
  ASSERT_EQ(graph_.Graph()->Disconnect(TransformIn()), S_OK);
  ASSERT_EQ(graph_.Graph()->Disconnect(source_->Pin()), S_OK);
  ConnectInput();
  RunGraph();
  // The reconnection tests types as well; without this its calls would stand in front of the three
  // expected from the sample.
  transform_->ClearCalls();
  EXPECT_EQ(pushStamped(), S_OK);
  EXPECT_EQ(transform_->Calls(), (Calls{"CheckInputType", "CheckTransform", "Transform"}));
}

// A refused change may have been taken in part: after it, even the type
// the stream had before is tested when a sample brings it.
TEST_F(StreamingTest, AfterARefusedTypeTheNextSampleTypeIsTested) {
  ConnectAll();
  RunGraph();
  const CMediaType original = SourceType();
  const CMediaType refused = MakeRgbType(MEDIASUBTYPE_RGB555, kWidth, kHeight);
  const auto pushWith = [&](const CMediaType& type) {
    return source_->DeliverPrepared([&](IMediaSample* sample) {
      sample->SetActualDataLength(kFrameBytes);
      sample->SetMediaType(const_cast<CMediaType*>(&type));
    });
  };
  ASSERT_EQ(pushWith(refused), VFW_E_INVALIDMEDIATYPE);
  // A refused type ends the stream until a flush, so without this pair the next push would answer
  // VFW_E_RUNTIME_ERROR. The flush does not bring back the remembered type: the original is tested
  // once more below.
  ASSERT_EQ(source_->DeliverBeginFlush(), S_OK);
  ASSERT_EQ(source_->DeliverEndFlush(), S_OK);
  transform_->ClearCalls();
  EXPECT_EQ(pushWith(original), S_OK);
  EXPECT_EQ(transform_->Calls(), (Calls{"CheckInputType", "CheckTransform", "Transform"}));
  // The second push of the same type shows that the accepted test made it current again; a stream
  // that went on forgetting its type would log all three calls here too.
  transform_->ClearCalls();
  EXPECT_EQ(pushWith(original), S_OK);
  EXPECT_EQ(transform_->Calls(), (Calls{"Transform"}));
}

TEST_F(StreamingTest, ASampleWithARefusedTypeEndsTheStream) {
  ConnectAll();
  RunGraph();
  ASSERT_EQ(PushFrame(0), S_OK);
  transform_->ClearCalls();
  const CMediaType refused = MakeRgbType(MEDIASUBTYPE_RGB555, kWidth, kHeight);
  // No length or bytes are set, because the sample must be refused by its type before its data
  // matters.
  const HRESULT hr = source_->DeliverPrepared([&](IMediaSample* sample) {
    sample->SetMediaType(const_cast<CMediaType*>(&refused));
  });
  EXPECT_EQ(hr, VFW_E_INVALIDMEDIATYPE);
  // The input test alone refuses the type, so CheckTransform is not reached. EndOfStream is in the
  // log although the source sent none: the transform ends the stream itself.
  EXPECT_EQ(transform_->Calls(), (Calls{"CheckInputType", "EndOfStream"}));

  LONG_PTR error = 0;
  EXPECT_TRUE(graph_.WaitForEvent(EC_ERRORABORT, kDeadlockTimeoutMs, &error));
  // The two codes differ on purpose of the check: the source gets VFW_E_INVALIDMEDIATYPE back from
  // its delivery, while the application is told VFW_E_TYPE_NOT_ACCEPTED in the event's first
  // parameter.
  EXPECT_EQ(static_cast<HRESULT>(error), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_TRUE(graph_.WaitForEvent(EC_COMPLETE, kDeadlockTimeoutMs));  // the end went downstream

  // The stream stays ended until a flush; the connection keeps its type.
  EXPECT_EQ(PushFrame(1), VFW_E_RUNTIME_ERROR);
  EXPECT_EQ(source_->DeliverEndOfStream(), VFW_E_RUNTIME_ERROR);
  EXPECT_TRUE(transform_->InputPin()->CurrentMediaType() == SourceType());
  AM_MEDIA_TYPE held = {};
  ASSERT_EQ(TransformIn()->ConnectionMediaType(&held), S_OK);
  EXPECT_TRUE(CMediaType(held) == SourceType());
  // ConnectionMediaType fills held with a format block allocated for the caller, who has to free
  // it.
  FreeMediaType(held);
  ASSERT_EQ(graph_.Recorder().Count(), 1u);
  EXPECT_EQ(transform_->TransformCount(), 1);

  ASSERT_EQ(source_->DeliverBeginFlush(), S_OK);
  ASSERT_EQ(source_->DeliverEndFlush(), S_OK);
  EXPECT_EQ(PushFrame(2), S_OK);
  EXPECT_EQ(transform_->TransformCount(), 2);
}

TEST_F(StreamingTest, StreamControlGoesDownstreamWithItsArguments) {
  ConnectInput();
  CProbeSink* probe = AddProbe();
  // The probe is joined straight to the transform, with no platform filter between them, so its
  // log shows exactly what the output pin passes on and in what order.
  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), probe->Pin()), S_OK);
  RunGraph();
  EXPECT_EQ(source_->DeliverNewSegment(10, 20, 1.5), S_OK);
  EXPECT_EQ(PushFrame(0), S_OK);
  EXPECT_EQ(source_->DeliverBeginFlush(), S_OK);
  EXPECT_EQ(source_->DeliverEndFlush(), S_OK);
  EXPECT_EQ(source_->DeliverEndOfStream(), S_OK);
  Calls downstream = probe->Calls();
  downstream.erase(downstream.begin());  // the type test of the connection
  EXPECT_EQ(downstream, (Calls{"NewSegment 10 20 1.5", "Receive", "BeginFlush", "EndFlush", "EndOfStream"}));
  // The segment is still held after the flush and the end of the stream, and it is kept on the
  // input pin as well as passed on.
  EXPECT_EQ(transform_->InputPin()->CurrentStartTime(), 10);
  EXPECT_EQ(transform_->InputPin()->CurrentStopTime(), 20);
  EXPECT_EQ(transform_->InputPin()->CurrentRate(), 1.5);
}

// A paused renderer holds the first frame and the thread that brought it;
// a flush passed down through the grabber lets them go.
TEST_F(StreamingTest, AFlushReachesThePlatformRendererAndReleasesAHeldFrame) {
  ConnectAll();
  ASSERT_EQ(graph_.Pause(), S_FALSE);  // the renderer waits for a frame
  // Starts as a failure so that a delivery that never returned cannot pass. It is read only after
  // Join has succeeded, when the thread no longer writes it.
  HRESULT delivered = E_FAIL;
  // The delivery blocks inside the renderer, so it needs a thread of its own; made from the test's
  // thread it would never get to the flush that releases it.
  TestThread streaming([&] { delivered = PushFrame(0); });
  EXPECT_FALSE(streaming.Join(200)) << "the paused renderer did not hold the frame";
  ASSERT_EQ(source_->DeliverBeginFlush(), S_OK);
  ASSERT_TRUE(streaming.Join());
  // Any success code will do, since the frame was already in the renderer when the flush let it
  // go.
  EXPECT_TRUE(SUCCEEDED(delivered)) << std::hex << delivered;
  ASSERT_EQ(source_->DeliverEndFlush(), S_OK);
  ASSERT_EQ(graph_.Stop(), S_OK);
}

}  // namespace
}  // namespace corvantis::testing
