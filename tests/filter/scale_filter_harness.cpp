/*
 * Drives one CScaleFilter directly, without a filter graph. Stream connects a source of the wanted
 * input type, applies size, flag and method, then has CheckTransform accept the output type.
 * RunFrame passes single frames through Transform, by default into a buffer sized from the setup
 * Stream stored. Snapshot reads the settings back for comparison.
 */
#include "tests/filter/scale_filter_harness.h"

#include <gtest/gtest.h>
#include "framework/platform.h"

#include "framework/transform_input_pin.h"

namespace corvantis::testing {

void PrintTo(const FilterSnapshot& s, std::ostream* os) {
  *os << "{size " << s.width << " x " << s.height << " flag " << s.flag << ", input " << s.inWidth
      << " x " << s.inHeight << ", type ";
  PrintTo(s.outputType, os);
  *os << '}';
}

ScaleFilterHarness::ScaleFilterHarness() {
  HRESULT hr = S_OK;
  CUnknown* object = CScaleFilter::CreateInstance(nullptr, &hr);
  if (!object) return;
  // owner_ takes the reference that keeps the filter alive; filter_ is a bare pointer to the same
  // object, usable only while owner_ holds it.
  object->NonDelegatingQueryInterface(IID_IBaseFilter, owner_.put_void());
  filter_ = static_cast<CScaleFilter*>(object);
}

ScaleFilterHarness::~ScaleFilterHarness() {
  if (source_ && filter_) {
    // IPin::Disconnect ends only its own side, so both pins are told before either object is
    // released.
    source_->Pin()->Disconnect();
    filter_->GetPin(0)->Disconnect();
  }
  source_.reset();
  owner_.reset();
}

HRESULT ScaleFilterHarness::ConnectInput(const CMediaType& type) {
  if (source_) {
    source_->Pin()->Disconnect();
    filter_->GetPin(0)->Disconnect();
  }
  source_ = ComPtr<CFrameSource>(new CFrameSource(type, 1));
  inputType_ = type;
  return source_->Pin()->Connect(filter_->GetPin(0), &type);
}

CMediaType ScaleFilterHarness::OutputTypeOf(const FrameSetup& s) const {
  const GUID& subtype = s.bytesPerPixel == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
  // A negative height marks a top-down picture: outBiWidth 12 and outHeight 4 with flip give 12 x
  // -4.
  return VideoInfoType(subtype, s.outBiWidth, s.flip ? -s.outHeight : s.outHeight);
}

::testing::AssertionResult ScaleFilterHarness::Stream(const FrameSetup& s) {
  setup_ = s;
  const GUID& subtype = s.bytesPerPixel == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
  HRESULT hr = ConnectInput(VideoInfoType(subtype, s.inWidth, s.inHeight));
  if (hr != S_OK) return ::testing::AssertionFailure() << "input connection: " << std::hex << hr;
  if ((hr = filter_->put_Size(s.outHeight, s.outWidth, s.flag)) != S_OK) {
    return ::testing::AssertionFailure() << "put_Size: " << std::hex << hr;
  }
  if ((hr = filter_->put_Method(s.method)) != S_OK) {
    return ::testing::AssertionFailure() << "put_Method: " << std::hex << hr;
  }
  const CMediaType out = OutputTypeOf(s);
  if ((hr = filter_->CheckTransform(&inputType_, &out)) != S_OK) {
    return ::testing::AssertionFailure() << "CheckTransform: " << std::hex << hr;
  }
  return ::testing::AssertionSuccess();
}

std::vector<BYTE> ScaleFilterHarness::RunFrame(const std::vector<BYTE>& input, BYTE fill,
                                               LONG outSize) {
  FakeMediaSample in(static_cast<LONG>(input.size()));
  in.Write(input);
  // The default size comes from setup_, which only Stream fills; after a bare ConnectInput the
  // caller has to pass outSize.
  FakeMediaSample out(outSize >= 0 ? outSize : OutputBytesOf(setup_), fill);
  const HRESULT hr = filter_->Transform(&in, &out);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(out.actualLengthCalls, 0) << "Transform sets no data length";
  return out.Bytes();
}

FilterSnapshot ScaleFilterHarness::Snapshot() const {
  FilterSnapshot s{};
  EXPECT_EQ(filter_->get_Size(&s.height, &s.width, &s.flag), S_OK);
  EXPECT_EQ(filter_->get_InputSize(&s.inHeight, &s.inWidth), S_OK);
  AM_MEDIA_TYPE type{};
  EXPECT_EQ(filter_->get_MediaType(&type), S_OK);
  // RecordOf copies the format bytes, so the record outlives the block freed below.
  s.outputType = RecordOf(type);
  FreeMediaType(type);
  return s;
}

}  // namespace corvantis::testing
