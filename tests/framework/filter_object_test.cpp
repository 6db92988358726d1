// The transform filter as a COM object, outside any stream: its interfaces,
// pins, enumerators, graph link, setup and state.
#include <gtest/gtest.h>

#include <string>

#include "framework/com_ptr.h"
#include "framework/platform.h"
#include "framework/transform_input_pin.h"
#include "framework/transform_output_pin.h"
#include "tests/support/com_test.h"
#include "tests/framework/graph_fixture.h"
#include "tests/support/copy_transform.h"

namespace corvantis {
namespace {

using testing::CCopyTransform;
using testing::ComTest;
using testing::RefCount;
using testing::ReleaseLast;

// Gives each test a filter that has joined no graph and has no pins yet. The base class is set up
// before the filter exists and torn down after it is gone. TearDown expects the fixture's
// reference to be the last one, so a test that leaks a reference to the filter, or to a pin
// sharing its count, fails there.
class FilterObjectTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    filter_ = ComPtr<CCopyTransform>(new CCopyTransform());
  }
  void TearDown() override {
    // A test may have released the filter itself, as the reference clock test does.
    if (filter_) {
      EXPECT_TRUE(ReleaseLast(filter_));
    }
    ComTest::TearDown();
  }

  IBaseFilter* Filter() { return filter_.get(); }

  ComPtr<CCopyTransform> filter_;
};

TEST_F(FilterObjectTest, AnswersItsInterfacesWithOneIdentity) {
  ComPtr<IUnknown> identity;
  ASSERT_EQ(Filter()->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
  // These interfaces form one inheritance chain, so a single pointer serves them all. IAMovieSetup
  // is a separate base with its own address, as checked further down. COM's identity rule asks
  // only that IUnknown be the same pointer from whichever interface it is queried.
  const IID sameAsBaseFilter[] = {IID_IBaseFilter, IID_IMediaFilter, IID_IPersist};
  for (const IID& iid : sameAsBaseFilter) {
    ComPtr<IUnknown> part;
    ASSERT_EQ(identity->QueryInterface(iid, part.put_void()), S_OK);
    EXPECT_EQ(part.get(), static_cast<IUnknown*>(Filter()));
    ComPtr<IUnknown> back;
    ASSERT_EQ(part->QueryInterface(IID_IUnknown, back.put_void()), S_OK);
    EXPECT_EQ(back.get(), identity.get());
  }
  ComPtr<IAMovieSetup> setup;
  ASSERT_EQ(identity->QueryInterface(IID_IAMovieSetup, setup.put_void()), S_OK);
  EXPECT_NE(static_cast<void*>(setup.get()), static_cast<void*>(Filter()));

  // Starting from a non-null value proves that a failed query clears the output. It also shows
  // that pins are not reachable by QueryInterface on the filter.
  void* out = this;
  EXPECT_EQ(identity->QueryInterface(IID_IPin, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(identity->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);

  CLSID clsid = {};
  EXPECT_EQ(Filter()->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CCopyTransform::kClassId);
  EXPECT_EQ(Filter()->GetClassID(nullptr), E_POINTER);
}

TEST_F(FilterObjectTest, MakesBothPinsAtTheFirstGetPin) {
  EXPECT_EQ(filter_->GetPinCount(), 2);
  // The two accessors only report the pins and do not create them, so code that runs before the
  // first GetPin must expect null.
  EXPECT_EQ(filter_->InputPin(), nullptr);
  EXPECT_EQ(filter_->OutputPin(), nullptr);
  const LONG before = ActiveObjectCount();
  CBasePin* input = filter_->GetPin(0);
  ASSERT_NE(input, nullptr);
  EXPECT_GT(ActiveObjectCount(), before);  // pins count as live objects
  // Taken after GetPin(0) alone. The count is still the same after pin 1 has been fetched, which
  // shows that the first call made both pins and later calls return the existing ones.
  const LONG withPins = ActiveObjectCount();
  EXPECT_EQ(static_cast<CBasePin*>(filter_->InputPin()), input);
  EXPECT_EQ(static_cast<CBasePin*>(filter_->OutputPin()), filter_->GetPin(1));
  EXPECT_EQ(filter_->GetPin(0), input);
  EXPECT_EQ(filter_->GetPin(2), nullptr);
  EXPECT_EQ(filter_->GetPin(-1), nullptr);
  EXPECT_EQ(ActiveObjectCount(), withPins);
}

TEST_F(FilterObjectTest, PinsNameThemselvesAndShareTheFiltersCount) {
  struct Expected {
    int index;
    const wchar_t* name;
    const wchar_t* id;
    PIN_DIRECTION direction;
  };
  // Name and id differ on purpose: FindPin below has to succeed with the id and fail with the
  // display name.
  static const Expected pins[] = {
      {0, L"XForm In", L"In", PINDIR_INPUT},
      {1, L"XForm Out", L"Out", PINDIR_OUTPUT},
  };
  for (const Expected& e : pins) {
    SCOPED_TRACE(e.index);
    IPin* pin = filter_->GetPin(e.index);
    ASSERT_NE(pin, nullptr);

    const ULONG filterCount = RefCount(Filter());
    // A pin has no lifetime of its own. AddRef and Release on it move the filter's count, so a
    // client holding just a pin keeps the whole filter alive, and the filter can own its pins
    // without a reference cycle.
    EXPECT_EQ(pin->AddRef(), filterCount + 1);
    EXPECT_EQ(RefCount(Filter()), filterCount + 1);
    EXPECT_EQ(pin->Release(), filterCount);

    PIN_INFO info = {};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, Filter());
    // QueryPinInfo hands out a counted filter pointer. Without the Release below, each pass would
    // leak one reference and TearDown would fail.
    EXPECT_EQ(RefCount(Filter()), filterCount + 1);
    info.pFilter->Release();
    EXPECT_EQ(info.dir, e.direction);
    EXPECT_EQ(std::wstring(info.achName), e.name);
    EXPECT_EQ(pin->QueryPinInfo(nullptr), E_POINTER);

    LPWSTR id = nullptr;
    ASSERT_EQ(pin->QueryId(&id), S_OK);
    EXPECT_EQ(std::wstring(id), e.id);
    CoTaskMemFree(id);
    EXPECT_EQ(pin->QueryId(nullptr), E_POINTER);

    // Starts as the opposite direction, so the check cannot pass unless QueryDirection writes the
    // value.
    PIN_DIRECTION direction = e.direction == PINDIR_INPUT ? PINDIR_OUTPUT : PINDIR_INPUT;
    EXPECT_EQ(pin->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, e.direction);

    ComPtr<IPin> found;
    ASSERT_EQ(Filter()->FindPin(e.id, found.put()), S_OK);
    EXPECT_EQ(found.get(), pin);
    IPin* missing = pin;
    EXPECT_EQ(Filter()->FindPin(e.name, &missing), VFW_E_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    // A pin is its own COM object: its own IUnknown, the filter's count.
    ComPtr<IUnknown> pinIdentity;
    ComPtr<IUnknown> filterIdentity;
    ASSERT_EQ(pin->QueryInterface(IID_IUnknown, pinIdentity.put_void()), S_OK);
    ASSERT_EQ(Filter()->QueryInterface(IID_IUnknown, filterIdentity.put_void()), S_OK);
    EXPECT_NE(pinIdentity.get(), filterIdentity.get());
  }
  IPin* out = reinterpret_cast<IPin*>(this);
  EXPECT_EQ(Filter()->FindPin(nullptr, &out), E_POINTER);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Filter()->FindPin(L"In", nullptr), E_POINTER);
}

TEST_F(FilterObjectTest, EachPinAnswersTheInterfacesOfItsDirection) {
  struct Expected {
    int index;
    const IID* iid;
    HRESULT result;
  };
  // Seeking is answered by the output pin because seek requests enter a filter from downstream,
  // while IMemInputPin belongs to the input pin, which receives the samples. Quality control is
  // answered on both.
  static const Expected cases[] = {
      {0, &IID_IPin, S_OK},          {0, &IID_IQualityControl, S_OK},
      {0, &IID_IMemInputPin, S_OK},  {0, &IID_IMediaSeeking, E_NOINTERFACE},
      {0, &IID_IMediaPosition, E_NOINTERFACE},
      {1, &IID_IPin, S_OK},          {1, &IID_IQualityControl, S_OK},
      {1, &IID_IMemInputPin, E_NOINTERFACE},
      {1, &IID_IMediaSeeking, S_OK}, {1, &IID_IMediaPosition, S_OK},
  };
  for (const Expected& c : cases) {
    IPin* pin = filter_->GetPin(c.index);
    ComPtr<IUnknown> part;
    EXPECT_EQ(pin->QueryInterface(*c.iid, part.put_void()), c.result) << "pin " << c.index;
    // A refused interface leaves nothing to query back, and its result has already been checked
    // above.
    if (!part) continue;
    ComPtr<IPin> back;
    // An interface may be implemented by a helper object, but it must still lead back to the very
    // pin it was asked from.
    ASSERT_EQ(part->QueryInterface(IID_IPin, back.put_void()), S_OK);
    EXPECT_EQ(back.get(), pin) << "pin " << c.index;
  }
}

TEST_F(FilterObjectTest, EnumPinsWalksBothPinsAndGoesStaleWhenThePinsChange) {
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(Filter()->EnumPins(pins.put()), S_OK);
  EXPECT_EQ(Filter()->EnumPins(nullptr), E_POINTER);

  IPin* got[3] = {};
  ULONG fetched = 9;
  // A null count is accepted only for a request of one item, as the clone's call further down
  // shows. With two, the caller could not know how many pointers to release.
  EXPECT_EQ(pins->Next(2, got, nullptr), E_INVALIDARG);
  EXPECT_EQ(pins->Next(1, nullptr, &fetched), E_POINTER);
  // Three are asked for and two exist, so S_FALSE arrives together with two valid, counted
  // pointers, which are released below.
  ASSERT_EQ(pins->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], filter_->GetPin(0));
  EXPECT_EQ(got[1], filter_->GetPin(1));
  got[0]->Release();
  got[1]->Release();
  EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  ASSERT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Skip(1), S_OK);
  ComPtr<IEnumPins> clone;
  // The clone starts where the original stands, after the first pin, so its first Next yields pin
  // 1.
  ASSERT_EQ(pins->Clone(clone.put()), S_OK);
  ComPtr<IPin> second;
  ASSERT_EQ(clone->Next(1, second.put(), nullptr), S_OK);
  EXPECT_EQ(second.get(), filter_->GetPin(1));
  EXPECT_EQ(pins->Skip(5), S_FALSE);

  // Both enumerators are now out of date. One is reset and the other left alone, to show that
  // staleness belongs to each enumerator and that a stale one refuses Next, Skip and Clone alike.
  filter_->IncrementPinVersion();
  ASSERT_EQ(pins->Reset(), S_OK);  // Reset resynchronises ...
  fetched = 9;
  EXPECT_EQ(clone->Next(1, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);  // ... a stale one does not
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(clone->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  ComPtr<IEnumPins> staleClone;
  EXPECT_EQ(clone->Clone(staleClone.put()), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(staleClone.get(), nullptr);
  ComPtr<IPin> first;
  EXPECT_EQ(pins->Next(1, first.put(), nullptr), S_OK);
  EXPECT_EQ(first.get(), filter_->GetPin(0));
  ASSERT_EQ(clone->Reset(), S_OK);
  // Reset also returns the clone to the start; skipping exactly the two existing pins still counts
  // as success, unlike the Skip(5) above.
  EXPECT_EQ(clone->Skip(2), S_OK);
}

TEST_F(FilterObjectTest, KeepsAWeakLinkToItsGraphAndReportsItCounted) {
  ComPtr<IFilterGraph> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                             graph.put_void()),
            S_OK);
  const ULONG graphCount = RefCount(graph.get());
  ASSERT_EQ(Filter()->JoinFilterGraph(graph.get(), L"Copy of mine"), S_OK);
  // The graph holds references to its filters, so a counted link back would form a cycle and
  // neither would ever be freed. The filter therefore stores the bare pointer and adds a reference
  // only when it hands the graph out through QueryFilterInfo.
  EXPECT_EQ(RefCount(graph.get()), graphCount);
  EXPECT_EQ(filter_->Graph(), graph.get());

  FILTER_INFO info = {};
  ASSERT_EQ(Filter()->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.achName), L"Copy of mine");
  EXPECT_EQ(info.pGraph, graph.get());
  EXPECT_EQ(RefCount(graph.get()), graphCount + 1);
  info.pGraph->Release();
  EXPECT_EQ(Filter()->QueryFilterInfo(nullptr), E_POINTER);

  // A name longer than FILTER_INFO holds comes back cut, terminated.
  const std::wstring longName(200, L'n');
  ASSERT_EQ(Filter()->JoinFilterGraph(graph.get(), longName.c_str()), S_OK);
  ASSERT_EQ(Filter()->QueryFilterInfo(&info), S_OK);
  // achName has room for 128 characters including the terminator, so 127 of the 200 survive.
  EXPECT_EQ(std::wstring(info.achName), std::wstring(127, L'n'));
  info.pGraph->Release();

  // Joining a null graph is how a filter is told that it has left. Both the link and the name must
  // go, since the bare pointer would dangle once the graph is destroyed.
  ASSERT_EQ(Filter()->JoinFilterGraph(nullptr, nullptr), S_OK);
  ASSERT_EQ(Filter()->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(std::wstring(info.achName), L"");
  EXPECT_EQ(RefCount(graph.get()), graphCount);
}

TEST_F(FilterObjectTest, HasNoVendorInfoAndNoSetupData) {
  LPWSTR vendor = reinterpret_cast<LPWSTR>(this);
  EXPECT_EQ(Filter()->QueryVendorInfo(&vendor), E_NOTIMPL);
  EXPECT_EQ(vendor, nullptr);
  EXPECT_EQ(Filter()->QueryVendorInfo(nullptr), E_POINTER);

  ComPtr<IAMovieSetup> setup;
  ASSERT_EQ(Filter()->QueryInterface(IID_IAMovieSetup, setup.put_void()), S_OK);
  // S_FALSE is a success code: a filter without setup data has nothing to register, and a caller
  // using SUCCEEDED does not see a failure.
  EXPECT_EQ(setup->Register(), S_FALSE);
  EXPECT_EQ(setup->Unregister(), S_FALSE);
}

// The filter mapper files a registered filter under the DirectShow filters
// category: HKCR\CLSID\{category}\Instance\{filter}.
bool IsRegisteredAsDirectShowFilter(const CLSID& clsid) {
  // A GUID in registry form takes 38 characters with its braces, plus the terminator, so 40 is
  // enough.
  wchar_t category[40];
  wchar_t filter[40];
  StringFromGUID2(CLSID_LegacyAmFilterCategory, category, 40);
  StringFromGUID2(clsid, filter, 40);
  const std::wstring key = std::wstring(L"CLSID\\") + category + L"\\Instance\\" + filter;
  HKEY opened = nullptr;
  // Only the key's existence matters. It is opened for reading, so the check changes nothing, and
  // is closed at once.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// Supplies the setup data that the plain transform lacks, under a class id of its own, so the
// registration test does not touch the plain transform's id.
class RegisteredCopyTransform : public CCopyTransform {
 public:
  static const CLSID kClassId;
  // The structures refer to one another by pointer and are used after this method returns, so all
  // of them are static.
  const AMOVIESETUP_FILTER* GetSetupData() override {
    static const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
    // The second flag of each entry marks an output pin. The const_cast is needed because the
    // platform's struct declares the name as a writable string.
    static const AMOVIESETUP_PIN kPins[] = {
        {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes},
        {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes},
    };
    // MERIT_DO_NOT_USE keeps the platform from choosing this filter when it builds graphs
    // automatically, even while the test has it registered. The 2 is the number of entries in
    // kPins and must change with that array.
    static const AMOVIESETUP_FILTER kFilter = {&kClassId, L"Framework test transform", MERIT_DO_NOT_USE, 2, kPins};
    return &kFilter;
  }
};

const CLSID RegisteredCopyTransform::kClassId = {
    0x3f6a9c27, 0x58d1, 0x4e0b, {0x9d, 0x72, 0x16, 0xe4, 0xa8, 0x3b, 0x0f, 0xc5}};

TEST_F(FilterObjectTest, RegistersItsSetupDataWithTheFilterMapper) {
  ComPtr<RegisteredCopyTransform> registered(new RegisteredCopyTransform());
  ComPtr<IAMovieSetup> setup;
  ASSERT_EQ(registered->QueryInterface(IID_IAMovieSetup, setup.put_void()), S_OK);
  ASSERT_EQ(setup->Register(), S_OK);
  // The checks after a successful Register are EXPECT and not ASSERT, so a failure here still
  // reaches Unregister and leaves no entry behind in the registry.
  EXPECT_TRUE(IsRegisteredAsDirectShowFilter(RegisteredCopyTransform::kClassId));
  EXPECT_EQ(setup->Unregister(), S_OK);
  EXPECT_FALSE(IsRegisteredAsDirectShowFilter(RegisteredCopyTransform::kClassId));
  EXPECT_EQ(setup->Unregister(), S_OK);  // not registered is no error
  // This interface holds a reference to the filter and has to go before ReleaseLast can find the
  // last one.
  setup.reset();
  EXPECT_TRUE(ReleaseLast(registered));
}

TEST_F(FilterObjectTest, ChangesStateWithoutAGraphAndStreamsOnlyWhenConnected) {
  FILTER_STATE state = State_Running;
  ASSERT_EQ(Filter()->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  EXPECT_EQ(Filter()->GetState(0, nullptr), E_POINTER);
  struct Step {
    HRESULT (*apply)(IBaseFilter*);
    FILTER_STATE expected;
  };
  // The sequence includes Run straight from stopped, Stop straight from running, and a second Stop
  // in a row; each has to succeed. The lambdas capture nothing, so they convert to the plain
  // function pointer in Step.
  static const Step steps[] = {
      {[](IBaseFilter* f) { return f->Pause(); }, State_Paused},
      {[](IBaseFilter* f) { return f->Run(0); }, State_Running},
      {[](IBaseFilter* f) { return f->Pause(); }, State_Paused},
      {[](IBaseFilter* f) { return f->Stop(); }, State_Stopped},
      {[](IBaseFilter* f) { return f->Run(0); }, State_Running},
      {[](IBaseFilter* f) { return f->Stop(); }, State_Stopped},
      {[](IBaseFilter* f) { return f->Stop(); }, State_Stopped},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.apply(Filter()), S_OK);
    ASSERT_EQ(Filter()->GetState(0, &state), S_OK);
    EXPECT_EQ(state, step.expected);
  }
  const auto calls = filter_->Calls();
  // The state changes are accepted although no pin is connected, but the streaming hooks stay
  // uncalled, so a transform does not have to prepare for data that cannot arrive.
  EXPECT_EQ(testing::IndexOf(calls, "StartStreaming"), -1);
  EXPECT_EQ(testing::IndexOf(calls, "StopStreaming"), -1);
}

TEST_F(FilterObjectTest, HoldsItsReferenceClockCounted) {
  ComPtr<IReferenceClock> clock;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                             clock.put_void()),
            S_OK);
  REFERENCE_TIME now = 0;
  EXPECT_EQ(filter_->StreamTime(now), VFW_E_NO_CLOCK);
  ComPtr<IReferenceClock> got;
  ASSERT_EQ(Filter()->GetSyncSource(got.put()), S_OK);
  EXPECT_EQ(got.get(), nullptr);
  EXPECT_EQ(Filter()->GetSyncSource(nullptr), E_POINTER);

  // The baseline for the counts below. The extra reference in got is dropped before the later
  // comparisons, which would otherwise be one too high.
  const ULONG clockCount = RefCount(clock.get());
  ASSERT_EQ(Filter()->SetSyncSource(clock.get()), S_OK);
  EXPECT_EQ(RefCount(clock.get()), clockCount + 1);
  ASSERT_EQ(Filter()->GetSyncSource(got.put()), S_OK);
  EXPECT_EQ(got.get(), clock.get());
  got.reset();

  REFERENCE_TIME clockNow = 0;
  ASSERT_EQ(clock->GetTime(&clockNow), S_OK);
  // Reference time runs in units of 100 nanoseconds, so 10000000 is one second. Stream time is the
  // clock's time minus this start, about -10000000 here, and it stays negative as long as the next
  // call comes within that second.
  ASSERT_EQ(Filter()->Run(clockNow + 10000000), S_OK);
  ASSERT_EQ(filter_->StreamTime(now), S_OK);
  EXPECT_LT(now, 0);  // the stream starts a second from now
  ASSERT_EQ(Filter()->Stop(), S_OK);

  ASSERT_EQ(Filter()->SetSyncSource(nullptr), S_OK);
  EXPECT_EQ(RefCount(clock.get()), clockCount);
  // The clock is set again so that the filter still holds it when it is destroyed; the count check
  // then covers the destructor as well as SetSyncSource(nullptr).
  ASSERT_EQ(Filter()->SetSyncSource(clock.get()), S_OK);
  EXPECT_TRUE(ReleaseLast(filter_));  // the last release lets the clock go
  EXPECT_EQ(RefCount(clock.get()), clockCount);
}

// An aggregating object: its own IUnknown, everything else from the inner
// filter's non-delegating unknown.
class Outer : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // The inner unknown finds the interface, but the reference it adds lands on this object,
    // because the filter's interfaces delegate their counting to the outer one.
    return inner->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count)); }
  // Nothing is deleted at zero: the object lives on the test's stack, and its count starts at 1
  // for that owner.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&count)); }

  volatile LONG count = 1;
  // Set after construction, since the filter needs the outer object's address before its own inner
  // unknown exists.
  IUnknown* inner = nullptr;
};

TEST_F(FilterObjectTest, AnAggregatedFilterAndItsPinsCountOnTheOuterObject) {
  Outer outer;
  auto* aggregated = new CCopyTransform(&outer);
  outer.inner = AsIUnknown(aggregated);
  // The inner count is separate from the outer one and starts at 0, so this first reference makes
  // it 1. It is what keeps the filter alive, and the Release at the end of the test takes it back
  // to 0.
  ASSERT_EQ(outer.inner->AddRef(), 1u);

  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(outer.QueryInterface(IID_IBaseFilter, filter.put_void()), S_OK);
  // The outer count goes from 1 to 2 for the filter interface and to 3 for the pin, so a pin of an
  // aggregated filter keeps the outer object alive too.
  EXPECT_EQ(outer.count, 2);
  IPin* pin = aggregated->GetPin(1);
  pin->AddRef();
  EXPECT_EQ(outer.count, 3);
  pin->Release();

  ComPtr<IUnknown> owner;
  ASSERT_EQ(filter->QueryInterface(IID_IUnknown, owner.put_void()), S_OK);
  // Asked through the filter's interface, IUnknown must be the outer object's; otherwise clients
  // would see two identities for one object.
  EXPECT_EQ(owner.get(), static_cast<IUnknown*>(&outer));
  owner.reset();

  PIN_INFO info = {};
  ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(info.pFilter, filter.get());
  info.pFilter->Release();

  filter.reset();
  // All interface references have been returned, leaving the outer object's initial one. The inner
  // reference is released last, since the filter and its pins go with it.
  EXPECT_EQ(outer.count, 1);
  EXPECT_EQ(outer.inner->Release(), 0u);
}

}  // namespace
}  // namespace corvantis
