// DllGetClassObject, the class factory it hands out and DllCanUnloadNow,
// called through the DLL's exports.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <corvantis/corvantis.h>

#include "tests/module/module_test.h"
#include "tests/support/com_test.h"

namespace corvantis::testing {
namespace {

using ClassFactory = ModuleTest;

// {0F9A2B1C-0000-4000-8000-00000000C0DE}: a class no one serves.
constexpr CLSID kOtherClsid = {0x0f9a2b1c, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xc0, 0xde}};

// AddRef and Release report the new count, so 2, 1, 0 shows that the caller was given exactly one
// reference. The last Release gives it up, and the next round asks for a factory of its own.
TEST_F(ClassFactory, IsHandedOutForTheFiltersClassWithOneReference) {
  for (const IID* iid : {&IID_IClassFactory, &IID_IUnknown}) {
    void* object = nullptr;
    ASSERT_EQ(Dll().GetClassObject(kCorvantisClsid, *iid, &object), S_OK);
    ASSERT_NE(object, nullptr);
    auto* unknown = static_cast<IUnknown*>(object);
    EXPECT_EQ(unknown->AddRef(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(unknown->Release(), 0u);
  }
}

TEST_F(ClassFactory, OtherClassesAndInterfacesGetNoFactory) {
  // The out pointer starts as a non-null value, here its own address, so that the null check
  // proves the failing call cleared it. It is set again before each call for the same reason.
  void* object = &object;
  EXPECT_EQ(Dll().GetClassObject(kOtherClsid, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  object = &object;
  // IID_IUnknown is an interface the factory does answer, so only the class can be the cause of
  // the refusal.
  EXPECT_EQ(Dll().GetClassObject(GUID_NULL, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  object = &object;
  EXPECT_EQ(Dll().GetClassObject(kCorvantisClsid, IID_IDispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // The interface is tested first.
  object = &object;
  EXPECT_EQ(Dll().GetClassObject(kOtherClsid, IID_IDispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ClassFactory, AnswersItsTwoInterfaces) {
  ComPtr<IClassFactory> factory = Dll().Factory();
  ASSERT_TRUE(factory);
  for (const IID* iid : {&IID_IUnknown, &IID_IClassFactory}) {
    void* p = nullptr;
    ASSERT_EQ(factory->QueryInterface(*iid, &p), S_OK);
    // Both interfaces are expected at the same address, that of the one factory object.
    EXPECT_EQ(p, static_cast<void*>(factory.get()));
    // One reference is held by `factory` and one by `p`. The Release below gives up the latter,
    // without which the final count of 1 would not hold.
    EXPECT_EQ(RefCount(factory.get()), 2u);
    static_cast<IUnknown*>(p)->Release();
  }
  void* p = &p;
  EXPECT_EQ(factory->QueryInterface(IID_IDispatch, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
  // The refused queries must not leave a reference behind.
  EXPECT_EQ(RefCount(factory.get()), 1u);
}

TEST_F(ClassFactory, MakesFiltersThatAnswerTheirInterfaces) {
  ComPtr<IClassFactory> factory = Dll().Factory();
  ASSERT_TRUE(factory);
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void()), S_OK);
  ASSERT_TRUE(filter);
  EXPECT_EQ(RefCount(filter.get()), 1u) << "the caller holds the only reference";
  // Starts as a value other than the expected one, so a GetClassID that succeeds without writing
  // is noticed.
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kCorvantisClsid);
  for (const IID* iid : {&IID_IResize, &IID_IScaleSettings, &IID_IMediaFilter, &IID_IPersist,
                         &IID_IAMovieSetup, &IID_IUnknown}) {
    // Declared inside the loop so that each reference is released before the next interface is
    // asked for.
    ComPtr<IUnknown> part;
    EXPECT_EQ(filter->QueryInterface(*iid, part.put_void()), S_OK);
  }
  // The filter does not register itself; the module's exports do.
  ComPtr<IAMovieSetup> setup;
  ASSERT_EQ(filter->QueryInterface(IID_IAMovieSetup, setup.put_void()), S_OK);
  // S_FALSE is a success code, so a SUCCEEDED check could not tell this answer from S_OK; the
  // exact value is compared.
  EXPECT_EQ(setup->Register(), S_FALSE);
  EXPECT_EQ(setup->Unregister(), S_FALSE);
}

TEST_F(ClassFactory, CreateInstanceRefusalsLeaveNoObject) {
  ComPtr<IClassFactory> factory = Dll().Factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr), E_POINTER);

  // The filter answers no IClassFactory: the object made for the call goes.
  void* object = &object;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  // Aggregated, only the non-delegating IUnknown may be asked for.
  IUnknown* outer = factory.get();  // any live IUnknown will do: it is not called
  // IID_IBaseFilter is in the list although the filter answers it without an outer object: here it
  // is the aggregation that makes the request fail.
  for (const IID* iid : {&IID_IResize, &IID_IBaseFilter, &IID_IClassFactory}) {
    object = &object;
    EXPECT_EQ(factory->CreateInstance(outer, *iid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(RefCount(factory.get()), 1u) << "the outer unknown was not touched";
  // The factory itself keeps the DLL loaded, so it must go before CanUnloadNow can say anything
  // about leftover filters. `outer` is a plain pointer to it and is not used after this.
  factory.reset();
  EXPECT_EQ(Dll().CanUnloadNow(), S_OK) << "no filter of the refused calls is alive";
}

// Each step leaves just one kind of object or lock alive before asking, so that S_FALSE can be put
// down to that one alone.
TEST_F(ClassFactory, CanUnloadNowCountsFactoriesFiltersAndLocks) {
  // Asserted, because anything still alive at the start would make the S_FALSE answers below
  // meaningless.
  ASSERT_EQ(Dll().CanUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory = Dll().Factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(Dll().CanUnloadNow(), S_FALSE) << "a factory lives";

  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void()), S_OK);
  factory.reset();
  EXPECT_EQ(Dll().CanUnloadNow(), S_FALSE) << "a filter lives";
  // An enumerator the filter handed out keeps it, and so the DLL.
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(pins.put()), S_OK);
  // From here the enumerator holds the only reference to the filter; releasing it lets both go,
  // and the answer turns to S_OK.
  filter.reset();
  EXPECT_EQ(Dll().CanUnloadNow(), S_FALSE) << "a pin enumerator lives";
  pins.reset();
  EXPECT_EQ(Dll().CanUnloadNow(), S_OK);

  factory = Dll().Factory();
  ASSERT_TRUE(factory);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  // Locked twice to show that locks are counted: with a mere flag, the first unlock below would
  // already allow unloading.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  // Released so that only the locks can hold the DLL. They must outlast the factory they were made
  // through.
  factory.reset();
  EXPECT_EQ(Dll().CanUnloadNow(), S_FALSE) << "the server is locked twice";
  factory = Dll().Factory();
  ASSERT_TRUE(factory);
  // The unlock comes through a different factory pointer than the locks did, so the count has to
  // belong to the module and not to one factory.
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  EXPECT_EQ(Dll().CanUnloadNow(), S_FALSE) << "the server is still locked once";
  factory = Dll().Factory();
  ASSERT_TRUE(factory);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  // Two locks and two unlocks balance, and with no object left the module is back where the test
  // began.
  EXPECT_EQ(Dll().CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace corvantis::testing
