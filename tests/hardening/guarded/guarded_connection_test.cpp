// The guarded allocator in a real connection through the filter: as the
// downstream pin's allocator, which the output pin adopts and sizes, and as
// the upstream's allocator that NotifyAllocator hands to the input pin.
// Every frame then crosses guarded buffers on both sides and must come out
// as the core makes it.
#include <gtest/gtest.h>

#include <vfwmsgs.h>

#include <vector>

#include "filter/scale_filter.h"
#include "framework/com_ptr.h"
#include "framework/transform_input_pin.h"
#include "tests/filter/core_reference.h"
#include "tests/filter/test_media_types.h"
#include "tests/hardening/guarded/guarded_allocator.h"
#include "tests/hardening/guarded/guarded_sink.h"
#include "tests/support/com_test.h"
#include "tests/support/frame_source.h"

namespace corvantis::testing {
namespace {

// One run of the test: the guard mode for the buffers on each side of the filter, which are chosen
// independently, and the frame to scale.
struct ConnectionCase {
  const char* name;
  GuardMode upstream;
  GuardMode downstream;
  FrameSetup setup;
};

// Without this, GoogleTest would print a failing parameter as raw bytes.
void PrintTo(const ConnectionCase& c, std::ostream* os) { *os << c.name; }

// Odd output widths, so the packed output rows end off any 4-byte boundary.
const FrameSetup kLetterbox24 = {3, 8, 4, 5, 4, 5, false, RESIZEF_PRESERVEASPECTRATIO, 11};
const FrameSetup kStretch32 = {4, 7, 3, 3, 5, 3, false, RESIZEF_STRETCH, 10};

// The four rows cover every pairing of the two guard modes; the first word of a name is the
// upstream mode, the second the downstream one.
const ConnectionCase kConnectionCases[] = {
    {"AfterAfter", GuardMode::kAfter, GuardMode::kAfter, kLetterbox24},
    {"BeforeBefore", GuardMode::kBefore, GuardMode::kBefore, kLetterbox24},
    {"AfterBefore", GuardMode::kAfter, GuardMode::kBefore, kStretch32},
    {"BeforeAfter", GuardMode::kBefore, GuardMode::kAfter, kStretch32},
};

// ComTest supplies the fixture, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class GuardedConnection : public ComTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(GuardedConnection, FramesCrossGuardedBuffersOnBothSides) {
  const ConnectionCase& c = GetParam();
  const FrameSetup& s = c.setup;
  HRESULT hr = S_OK;
  CScaleFilter* filter = static_cast<CScaleFilter*>(CScaleFilter::CreateInstance(nullptr, &hr));
  ASSERT_NE(filter, nullptr);
  ComPtr<IBaseFilter> owner(filter);
  // The test holds its own reference on both allocators until the last two lines, so the raw
  // pointers stay usable after the pins and filters have let go.
  GuardedAllocator* downstream = GuardedAllocator::Create(c.downstream);
  GuardedAllocator* upstream = GuardedAllocator::Create(c.upstream);
  ComPtr<CGuardedSink> sink(new CGuardedSink(downstream));
  const GUID& subtype = s.bytesPerPixel == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
  const CMediaType inputType = VideoInfoType(subtype, s.inWidth, s.inHeight);
  ComPtr<CFrameSource> source(new CFrameSource(inputType, 1));

  // Size and method are set before the pins connect, because the buffer size granted during the
  // connection is checked against this output size.
  ASSERT_EQ(filter->put_Size(s.outHeight, s.outWidth, s.flag), S_OK);
  ASSERT_EQ(filter->put_Method(s.method), S_OK);
  ASSERT_EQ(source->Pin()->Connect(filter->GetPin(0), &inputType), S_OK);
  ASSERT_EQ(filter->GetPin(1)->Connect(sink->Pin(), nullptr), S_OK);
  EXPECT_EQ(sink->Pin()->Allocator(), downstream) << "the output pin took the guarded allocator";
  ALLOCATOR_PROPERTIES granted = {};
  ASSERT_EQ(downstream->GetProperties(&granted), S_OK);
  EXPECT_EQ(granted.cbBuffer, OutputBytesOf(s));

  // As an upstream filter would: its own allocator, notified to the input pin.
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(filter->GetPin(0)->QueryInterface(IID_IMemInputPin, input.put_void()), S_OK);
  // FALSE says that the samples are not read-only.
  ASSERT_EQ(input->NotifyAllocator(upstream, FALSE), S_OK);
  EXPECT_EQ(filter->InputPin()->Allocator(), upstream);
  // One buffer of exactly the input size, with alignment 1 and no prefix, so no padding separates
  // the frame from its guard in either mode.
  ALLOCATOR_PROPERTIES request = {1, InputBytesOf(s), 1, 0}, actual = {};
  // An allocator takes new properties only while it is decommitted, so this has to precede Commit.
  ASSERT_EQ(upstream->SetProperties(&request, &actual), S_OK);
  ASSERT_EQ(upstream->Commit(), S_OK);

  // The sink is paused first so that it is ready for samples before the filter can deliver any.
  ASSERT_EQ(sink->Pause(), S_OK);
  ASSERT_EQ(filter->Pause(), S_OK);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const std::vector<BYTE> pixels = PatternFrame(InputBytesOf(s), frame + 1);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(upstream->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    ASSERT_EQ(sample->GetSize(), InputBytesOf(s));
    std::copy(pixels.begin(), pixels.end(), data);
    // The times run on without a gap: 0 to 1000 for the first frame, 1000 to 2000 for the second.
    REFERENCE_TIME start = 1000 * frame, stop = start + 1000;
    sample->SetTime(&start, &stop);
    EXPECT_EQ(input->Receive(sample), S_OK);
    // The allocator has a single buffer, so the next pass can get a sample only once this one has
    // been given back.
    sample->Release();

    const std::vector<ReceivedSample> received = sink->Received();
    // The count is read straight after Receive with no waiting, so the test relies on the output
    // being delivered before Receive returns.
    ASSERT_EQ(received.size(), static_cast<size_t>(frame + 1));
    const ReceivedSample& out = received.back();
    EXPECT_TRUE(out.fromGuardedAllocator);
    EXPECT_TRUE(out.guardBeside);
    EXPECT_EQ(out.size, OutputBytesOf(s));
    // The first frame prepares and clears; the second finds the first's bars.
    EXPECT_EQ(out.bytes, CoreFrame(s, pixels, frame == 0, 0x00));
  }
  // Both frames are through, so a sample still outstanding here would mean that someone kept a
  // reference to it.
  EXPECT_EQ(upstream->Outstanding(), 0);
  EXPECT_EQ(downstream->Outstanding(), 0);

  EXPECT_EQ(filter->Stop(), S_OK);
  EXPECT_EQ(sink->Stop(), S_OK);
  EXPECT_FALSE(downstream->IsCommitted()) << "Stop decommits the output allocator";
  EXPECT_FALSE(upstream->IsCommitted()) << "and the one the input pin was notified of";
  // Disconnect undoes only the pin it is called on, so both ends of both connections are called.
  filter->GetPin(1)->Disconnect();
  sink->Pin()->Disconnect();
  source->Pin()->Disconnect();
  filter->GetPin(0)->Disconnect();
  input.reset();
  source.reset();
  sink.reset();
  owner.reset();
  // Everything else that could hold the allocators has been reset above, so the test's reference
  // must be the last; any other count means a leaked reference.
  EXPECT_EQ(upstream->Release(), 0u);
  EXPECT_EQ(downstream->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, GuardedConnection, ::testing::ValuesIn(kConnectionCases),
                         [](const ::testing::TestParamInfo<ConnectionCase>& info) {
                           // GoogleTest makes this part of the test's name, so the names must be
                           // unique and free of spaces and punctuation.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace corvantis::testing
