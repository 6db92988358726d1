// The interfaces of a filter from the DLL: one identity behind all of them,
// and aggregation through the class factory with an outer unknown.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <corvantis/corvantis.h>

#include "tests/module/module_test.h"
#include "tests/support/com_test.h"

namespace corvantis::testing {
namespace {

using Interfaces = ModuleTest;

template <typename T>
ComPtr<T> Query(IUnknown* from, REFIID iid) {
  ComPtr<T> p;
  from->QueryInterface(iid, p.put_void());
  return p;
}

TEST_F(Interfaces, AllLeadBackToOneIdentity) {
  ComPtr<IBaseFilter> filter = Dll().Create<IBaseFilter>(IID_IBaseFilter);
  ASSERT_TRUE(filter);
  ComPtr<IResize> resize = Query<IResize>(filter.get(), IID_IResize);
  ComPtr<IScaleSettings> settings = Query<IScaleSettings>(filter.get(), IID_IScaleSettings);
  ASSERT_TRUE(resize);
  ASSERT_TRUE(settings);
  EXPECT_NE(static_cast<void*>(resize.get()), static_cast<void*>(settings.get()));

  ComPtr<IUnknown> viaResize = Query<IUnknown>(resize.get(), IID_IUnknown);
  ComPtr<IUnknown> viaSettings = Query<IUnknown>(settings.get(), IID_IUnknown);
  ComPtr<IUnknown> viaFilter = Query<IUnknown>(filter.get(), IID_IUnknown);
  EXPECT_EQ(viaResize.get(), viaSettings.get());
  EXPECT_EQ(viaResize.get(), viaFilter.get());

  ComPtr<IMediaFilter> media = Query<IMediaFilter>(settings.get(), IID_IMediaFilter);
  ComPtr<IPersist> persist = Query<IPersist>(resize.get(), IID_IPersist);
  EXPECT_EQ(static_cast<void*>(media.get()), static_cast<void*>(filter.get()));
  EXPECT_EQ(static_cast<void*>(persist.get()), static_cast<void*>(filter.get()));

  // One count: a reference taken through any part shows in every other.
  const ULONG before = RefCount(filter.get());
  settings->AddRef();
  EXPECT_EQ(RefCount(resize.get()), before + 1);
  settings->Release();

  void* p = &p;
  EXPECT_EQ(resize->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(settings->QueryInterface(IID_IResize, nullptr), E_POINTER);
}

// An outer object that aggregates the filter: it holds the filter's
// non-delegating IUnknown, counts its own references and hands every other
// interface to the filter.
class Outer final : public IUnknown {
 public:
  ComPtr<IUnknown> inner;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&count)); }
  volatile LONG count = 1;
};

TEST_F(Interfaces, AggregatedFilterCountsOnTheOuterObject) {
  Outer outer;
  {
    ComPtr<IClassFactory> factory = Dll().Factory();
    ASSERT_TRUE(factory);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner.put_void()), S_OK);
  }
  ASSERT_TRUE(outer.inner);
  EXPECT_EQ(outer.count, 1) << "creation takes no reference on the outer object";
  EXPECT_NE(outer.inner.get(), static_cast<IUnknown*>(&outer));
  EXPECT_EQ(RefCount(outer.inner.get()), 1u);

  // A part queried through the outer object counts on the outer object.
  IResize* resize = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IResize, reinterpret_cast<void**>(&resize)), S_OK);
  EXPECT_EQ(outer.count, 2);
  resize->AddRef();
  EXPECT_EQ(outer.count, 3);
  EXPECT_EQ(RefCount(outer.inner.get()), 1u) << "the filter's own count is not touched";

  // Its IUnknown, and the interfaces it is asked for, are the outer's.
  IUnknown* identity = nullptr;
  ASSERT_EQ(resize->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  IScaleSettings* settings = nullptr;
  ASSERT_EQ(resize->QueryInterface(IID_IScaleSettings, reinterpret_cast<void**>(&settings)), S_OK);
  EXPECT_EQ(outer.count, 4);
  EXPECT_EQ(settings->put_Method(11), S_OK);
  settings->Release();

  // The inner unknown answers for the filter itself.
  ComPtr<IBaseFilter> filter = Query<IBaseFilter>(outer.inner.get(), IID_IBaseFilter);
  EXPECT_TRUE(filter);
  EXPECT_EQ(outer.count, 4);
  filter.reset();
  EXPECT_EQ(outer.count, 3);

  resize->Release();
  resize->Release();
  EXPECT_EQ(outer.count, 1);
  EXPECT_TRUE(ReleaseLast(outer.inner)) << "releasing the inner unknown destroys the filter";
}

}  // namespace
}  // namespace corvantis::testing
