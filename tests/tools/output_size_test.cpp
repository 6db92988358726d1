// The output size reaches the filter as asked from any size it holds, the
// filter's swapped-size rule notwithstanding, and a filter that holds
// another size is named before any frame.
#include "tools/output_size.h"

#include <gtest/gtest.h>

#include "framework/com_ptr.h"
#include "tests/tools/host_process.h"
#include "tools/filter_loader.h"

namespace corvantis::host {
namespace {

struct SizeFlag {
  int32_t width, height;
  long flag;
};

TEST(OutputSize, ReachesEveryTargetFromEveryCurrentSize) {
  // The filter ignores a size equal to its current one turned; a square
  // repeated is its own turned form.
  static const struct {
    SizeFlag current, target;
  } kCases[] = {
      {{300, 200, 1}, {200, 300, 0}},  // the default turned
      {{300, 200, 1}, {300, 200, 2}},  // the default again, another flag
      {{300, 200, 1}, {256, 256, 3}},
      {{256, 256, 1}, {256, 256, 0}},  // a square repeated
      {{2, 1, 0}, {1, 2, 0}},          // the smallest turned pair
      {{1, 1, 0}, {1, 1, 2}},
      {{200, 300, 0}, {300, 200, 0}},
      {{640, 480, 0}, {480, 640, 2}},
      {{9, 5, 0}, {5, 9, 0}},
  };
  FilterLoader loader;
  std::string error;
  ASSERT_TRUE(loader.Open(testing::BinaryFolder() + L"\\corvantis.dll", &error)) << error;
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.current.width << "x" << c.current.height << " to "
                                      << c.target.width << "x" << c.target.height);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(loader.Create(filter.put()), S_OK);
    ComPtr<IResize> resize;
    ASSERT_EQ(filter->QueryInterface(IID_IResize, resize.put_void()), S_OK);
    ASSERT_EQ(SetOutputSize(resize.get(), c.current.width, c.current.height, c.current.flag), S_OK);
    ASSERT_TRUE(CheckOutputSize(resize.get(), c.current.width, c.current.height, c.current.flag,
                                &error))
        << error;
    ASSERT_EQ(SetOutputSize(resize.get(), c.target.width, c.target.height, c.target.flag), S_OK);
    EXPECT_TRUE(CheckOutputSize(resize.get(), c.target.width, c.target.height, c.target.flag,
                                &error))
        << error;
  }
}

// An IResize that holds one size and flag whatever it is told.
class StubbornResize : public IResize {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE get_Size(int* height, int* width, long* flag) override {
    *height = 200;
    *width = 300;
    *flag = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_InputSize(int*, int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Size(int, int, long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_MediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_MediaType(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
};

TEST(OutputSize, NamesWhatTheFilterHoldsWhenItIsNotWhatWasAsked) {
  static const struct {
    SizeFlag asked;
    const char* error;
  } kCases[] = {
      {{200, 300, 1},
       "the filter holds the output size 300x200 with flag 1, not the 200x300 with flag 1 asked "
       "for"},
      {{300, 200, 0},
       "the filter holds the output size 300x200 with flag 1, not the 300x200 with flag 0 asked "
       "for"},
  };
  StubbornResize resize;
  for (const auto& c : kCases) {
    ASSERT_EQ(SetOutputSize(&resize, c.asked.width, c.asked.height, c.asked.flag), S_OK);
    std::string error;
    EXPECT_FALSE(CheckOutputSize(&resize, c.asked.width, c.asked.height, c.asked.flag, &error));
    EXPECT_EQ(error, c.error);
  }
  std::string error = "untouched";
  EXPECT_TRUE(CheckOutputSize(&resize, 300, 200, 1, &error));
  EXPECT_EQ(error, "untouched");
}

}  // namespace
}  // namespace corvantis::host
