// The control interfaces and the media type negotiation of a filter from
// the DLL, as a host and the graph reach them: through IResize and
// IScaleSettings, and through the pins.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "framework/platform.h"

#include <dvdmedia.h>

#include "tests/filter/debugger_text.h"
#include "tests/filter/test_media_types.h"
#include "tests/module/corvantis_graph.h"
#include "tests/module/module_test.h"

namespace corvantis::testing {
namespace {

using HostControl = ModuleTest;

// Height stands before width, in the order IResize takes and returns them.
struct Size {
  int height, width;
  long flag;
};

// The fields start at -1, which no test here expects, so a getter that left one unwritten would
// show up in the comparison.
Size SizeOf(IResize* resize) {
  Size s = {-1, -1, -1};
  EXPECT_EQ(resize->get_Size(&s.height, &s.width, &s.flag), S_OK);
  return s;
}

// The three sizes set in turn separate a real change from a swap. The text is expected only when
// the new height and width are the current width and height, and in that case the size stays while
// the flag is still taken.
TEST_F(HostControl, SizeAndFlagWithTheSwappedSizeText) {
  ComPtr<IResize> resize = Dll().Create<IResize>(IID_IResize);
  ASSERT_TRUE(resize);
  ComPtr<IScaleSettings> settings;
  ASSERT_EQ(resize->QueryInterface(IID_IScaleSettings, settings.put_void()), S_OK);
  Size s = SizeOf(resize.get());
  EXPECT_EQ(s.height, 200);
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.flag, RESIZEF_CROP);

  DebuggerTextCapture debugger;
  // 200 wide and 300 high: the current size on its side.
  EXPECT_EQ(resize->put_Size(300, 200, RESIZEF_STRETCH), S_OK);
  EXPECT_EQ(debugger.Text(), kSwappedSizeText);
  s = SizeOf(resize.get());
  EXPECT_EQ(s.height, 200);
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.flag, RESIZEF_STRETCH);

  debugger.Clear();
  // The current size is 200 high and 300 wide, so 240 by 320 is a plain change, and so is 256 by
  // 256 after it. Neither sends the text.
  EXPECT_EQ(resize->put_Size(240, 320, RESIZEF_PRESERVEASPECTRATIO), S_OK);
  EXPECT_EQ(resize->put_Size(256, 256, RESIZEF_PRESERVEASPECTRATIO), S_OK);
  EXPECT_EQ(debugger.Messages(), 0);
  // A square size is its own swap, so setting 256 by 256 a second time does send the text. The
  // flag changes to crop all the same.
  EXPECT_EQ(resize->put_Size(256, 256, RESIZEF_CROP), S_OK);
  EXPECT_EQ(debugger.Text(), kSwappedSizeText);
  EXPECT_EQ(debugger.Messages(), 1);
  s = SizeOf(resize.get());
  EXPECT_EQ(s.height, 256);
  EXPECT_EQ(s.width, 256);
  EXPECT_EQ(s.flag, RESIZEF_CROP);

  // The flag 5 lies outside the 0 to 3 that the frame table streams, yet it is stored and read
  // back. The message count staying at 1 shows that neither of these setters sends a text.
  EXPECT_EQ(settings->put_Flag(5), S_OK);
  EXPECT_EQ(SizeOf(resize.get()).flag, 5);
  EXPECT_EQ(settings->put_Extra(12345), S_OK);
  EXPECT_EQ(debugger.Messages(), 1);
}

TEST_F(HostControl, RefusalsGiveTheirCodesAndChangeNothing) {
  ComPtr<IResize> resize = Dll().Create<IResize>(IID_IResize);
  ASSERT_TRUE(resize);
  ComPtr<IScaleSettings> settings;
  ASSERT_EQ(resize->QueryInterface(IID_IScaleSettings, settings.put_void()), S_OK);
  ASSERT_EQ(resize->put_Size(120, 160, RESIZEF_STRETCH), S_OK);
  // Taken ahead of the refused calls, so that a refusal which still altered the type would show in
  // the comparison at the end.
  AM_MEDIA_TYPE before{};
  ASSERT_EQ(resize->get_MediaType(&before), S_OK);

  DebuggerTextCapture debugger;
  EXPECT_EQ(resize->put_Size(0, 160, RESIZEF_CROP), E_INVALIDARG);
  EXPECT_EQ(resize->put_Size(120, -1, RESIZEF_CROP), E_INVALIDARG);
  // Both sides are positive here; it is the product that is too large. At 4 bytes a pixel the
  // frame would take 2,147,483,648 bytes, one more than a signed 32-bit LONG can hold.
  EXPECT_EQ(resize->put_Size(16384, 32768, RESIZEF_CROP), E_INVALIDARG);
  // 15 is one above the highest method in the frame table, which is 14.
  EXPECT_EQ(settings->put_Method(15), E_INVALIDARG);
  EXPECT_EQ(settings->put_Method(-1), E_INVALIDARG);
  EXPECT_EQ(resize->put_MediaType(nullptr), E_POINTER);
  EXPECT_EQ(resize->get_MediaType(nullptr), E_POINTER);
  int value = 0;
  long flag = 0;
  // Each of these calls passes one null pointer among valid ones, at differing positions, so a
  // check of a single argument would not be enough.
  EXPECT_EQ(resize->get_Size(&value, &value, nullptr), E_POINTER);
  EXPECT_EQ(resize->get_Size(nullptr, &value, &flag), E_POINTER);
  EXPECT_EQ(resize->get_InputSize(&value, nullptr), E_POINTER);
  EXPECT_EQ(debugger.Messages(), 0);

  const Size s = SizeOf(resize.get());
  EXPECT_EQ(s.height, 120);
  EXPECT_EQ(s.width, 160);
  EXPECT_EQ(s.flag, RESIZEF_STRETCH);
  AM_MEDIA_TYPE after{};
  ASSERT_EQ(resize->get_MediaType(&after), S_OK);
  EXPECT_EQ(RecordOf(after), RecordOf(before));
  // Each getter call filled in a format block that belongs to the caller, so both are freed here.
  FreeMediaType(before);
  FreeMediaType(after);
}

TEST_F(HostControl, GetMediaTypeIsADeepCopy) {
  ComPtr<IResize> resize = Dll().Create<IResize>(IID_IResize);
  ASSERT_TRUE(resize);
  const CMediaType host = VideoInfoType(MEDIASUBTYPE_RGB24, 640, 480);
  ASSERT_EQ(resize->put_MediaType(&host), S_OK);
  AM_MEDIA_TYPE first{};
  AM_MEDIA_TYPE second{};
  ASSERT_EQ(resize->get_MediaType(&first), S_OK);
  ASSERT_EQ(resize->get_MediaType(&second), S_OK);
  ASSERT_NE(first.pbFormat, nullptr);
  // Both copies are still held at this point. Had the first been freed already, the second could
  // have been given the same address and the comparison would prove nothing.
  EXPECT_NE(first.pbFormat, second.pbFormat);
  const VIDEOINFOHEADER* info = reinterpret_cast<VIDEOINFOHEADER*>(first.pbFormat);
  // The host's type was 640 x 480, but the type read back carries the filter's own size of 300 x
  // 200, in the header and in the rectangles.
  EXPECT_EQ(info->bmiHeader.biWidth, 300);
  EXPECT_EQ(info->bmiHeader.biHeight, 200);
  EXPECT_EQ(info->rcSource.right, 300);
  EXPECT_EQ(info->rcTarget.bottom, 200);
  // Recorded while the block is still whole, since it is zeroed next.
  const TypeRecord copy = RecordOf(first);
  // Freed with the platform's own allocator, as any media type a getter
  // hands out; the filter's type stays whole.
  std::memset(first.pbFormat, 0, first.cbFormat);
  // Only the format blocks are freed, because the structures themselves are on the stack.
  CoTaskMemFree(first.pbFormat);
  CoTaskMemFree(second.pbFormat);
  AM_MEDIA_TYPE third{};
  ASSERT_EQ(resize->get_MediaType(&third), S_OK);
  EXPECT_EQ(RecordOf(third), copy);
  CoTaskMemFree(third.pbFormat);
}

// ---- Through the pins ---------------------------------------------------

struct AcceptCase {
  const char* name;
  // A function instead of a stored type, so each media type is built when its case runs and not
  // during static initialisation.
  CMediaType (*make)();
  HRESULT expected;  // of QueryAccept on the input pin
};

// Each refused case departs from the accepted ones in one respect: the subtype, the format
// structure, the sign of the height, a zero width or the total size. A refusal is S_FALSE, which
// SUCCEEDED would count as success, so the codes are compared exactly.
const AcceptCase kInputCases[] = {
    {"Rgb24", [] { return VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240); }, S_OK},
    {"Rgb32", [] { return VideoInfoType(MEDIASUBTYPE_RGB32, 320, 240); }, S_OK},
    {"Argb32", [] { return VideoInfoType(MEDIASUBTYPE_ARGB32, 320, 240); }, S_FALSE},
    {"VideoInfo2", [] { return VideoInfo2Type(MEDIASUBTYPE_RGB24, 320, 240); }, S_FALSE},
    {"TopDown", [] { return VideoInfoType(MEDIASUBTYPE_RGB24, 320, -240); }, S_FALSE},
    {"ZeroWidth", [] { return VideoInfoType(MEDIASUBTYPE_RGB24, 0, 240); }, S_FALSE},
    {"Overflowing", [] { return VideoInfoType(MEDIASUBTYPE_RGB32, 16384, 32768); }, S_FALSE},
};

// The filter is in no graph and its pin is unconnected: the answer depends on the offered type
// alone.
TEST_F(HostControl, InputPinAcceptsBottomUpRgbOnly) {
  ComPtr<IBaseFilter> filter = Dll().Create<IBaseFilter>(IID_IBaseFilter);
  ASSERT_TRUE(filter);
  const ComPtr<IPin> input = FirstPin(filter.get(), PINDIR_INPUT);
  ASSERT_TRUE(input);
  for (const AcceptCase& c : kInputCases) {
    SCOPED_TRACE(c.name);
    const CMediaType type = c.make();
    EXPECT_EQ(input->QueryAccept(&type), c.expected);
  }
}

// ConnectInput stores the pins before it tries the connection, so Input can still be asked about
// its state after the failure.
TEST_F(HostControl, RefusedInputTypeDoesNotConnect) {
  CorvantisGraph graph;
  EXPECT_FALSE(graph.ConnectInput(MEDIASUBTYPE_ARGB32, 320, 240));
  IPin* connected = nullptr;
  ASSERT_TRUE(graph.Input());
  EXPECT_EQ(graph.Input()->ConnectedTo(&connected), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(connected, nullptr);
}

TEST_F(HostControl, OutputPinWaitsForTheInput) {
  CorvantisGraph graph;
  ASSERT_TRUE(graph.ConnectInput(MEDIASUBTYPE_RGB24, 320, 240));
  // Disconnect acts on one end only, so the source's pin needs a call of its own.
  ASSERT_EQ(graph.Input()->Disconnect(), S_OK);
  ASSERT_EQ(graph.Source()->Pin()->Disconnect(), S_OK);

  const CMediaType type = VideoInfoType(MEDIASUBTYPE_RGB24, 300, 200);
  EXPECT_EQ(graph.Output()->QueryAccept(&type), S_FALSE);
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(graph.Output()->EnumMediaTypes(types.put()), S_OK);
  AM_MEDIA_TYPE* next = nullptr;
  // Starts at a value other than 0, so the check below shows that Next wrote the count.
  ULONG fetched = 7;
  EXPECT_EQ(types->Next(1, &next, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(graph.Platform().ConnectDirect(graph.Output(), graph.Platform().GrabberInput()),
            E_UNEXPECTED);
}

// The output type follows from two things: the connected input gives the subtype, and the filter's
// size setting, here the default 300 x 200, gives the dimensions.
TEST_F(HostControl, OutputPinOffersOneTypeAndTestsOthersAgainstTheSettings) {
  CorvantisGraph graph;
  ASSERT_TRUE(graph.ConnectInput(MEDIASUBTYPE_RGB24, 320, 240));
  int inHeight = 0, inWidth = 0;
  EXPECT_EQ(graph.Resize()->get_InputSize(&inHeight, &inWidth), S_OK);
  EXPECT_EQ(inHeight, 240);
  EXPECT_EQ(inWidth, 320);

  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(graph.Output()->EnumMediaTypes(types.put()), S_OK);
  AM_MEDIA_TYPE* offered = nullptr;
  ULONG fetched = 0;
  ASSERT_EQ(types->Next(1, &offered, &fetched), S_OK);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(offered->subtype, MEDIASUBTYPE_RGB24);
  // 300 pixels of 3 bytes make a row of 900 bytes, already a multiple of 4, so 200 rows take
  // 180000 bytes without padding.
  EXPECT_EQ(offered->lSampleSize, 180000u);
  const BITMAPINFOHEADER& header = reinterpret_cast<VIDEOINFOHEADER*>(offered->pbFormat)->bmiHeader;
  EXPECT_EQ(header.biWidth, 300);
  EXPECT_EQ(header.biHeight, 200);
  EXPECT_EQ(header.biSizeImage, 180000u);
  // Next allocated the structure as well as its format block, and DeleteMediaType frees both.
  DeleteMediaType(offered);
  AM_MEDIA_TYPE* more = nullptr;
  // The count still holds 1 from the first call, so reading 0 afterwards shows that the second
  // call reset it.
  EXPECT_EQ(types->Next(1, &more, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  // A width of 320 passes because a downstream may ask for a pitch wider than the 300-pixel
  // picture, and a negative height passes as top-down. A height of 199 is refused, as the number
  // of rows must match the setting.
  struct { const char* name; CMediaType type; HRESULT expected; } cases[] = {
      {"Offered", VideoInfoType(MEDIASUBTYPE_RGB24, 300, 200), S_OK},
      {"TopDownWider", VideoInfoType(MEDIASUBTYPE_RGB24, 320, -200), S_OK},
      {"OtherSubtype", VideoInfoType(MEDIASUBTYPE_RGB32, 300, 200), S_FALSE},
      {"OtherHeight", VideoInfoType(MEDIASUBTYPE_RGB24, 300, 199), S_FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(graph.Output()->QueryAccept(&c.type), c.expected);
  }
  // The type that QueryAccept answered with S_FALSE must also stop a real connection, this time
  // with a failure code.
  const CMediaType refused = VideoInfoType(MEDIASUBTYPE_RGB32, 300, 200);
  EXPECT_EQ(graph.Platform().ConnectDirect(graph.Output(), graph.Platform().GrabberInput(), &refused),
            VFW_E_INVALID_MEDIA_TYPE);
}

}  // namespace
}  // namespace corvantis::testing
