/*
 * Checks how CUnknown counts references, answers interface queries and behaves inside an
 * aggregate, using a small IPersist object and a hand-written outer. Without an outer, calls on
 * the object's interface land on its own count; with one they go to the outer, while the pointer
 * from Inner() keeps answering for the object alone. A new object starts at zero references, so
 * each test takes a first one before it queries or releases. Deletion is counted in an int owned
 * by the test, which can still be read once the object is gone.
 */
#include "framework/unknown.h"

#include "framework/platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/com_test.h"
#include "tests/support/test_thread.h"

namespace corvantis {
namespace {

using testing::ComTest;
using testing::TestThread;

const CLSID kPersistClass = {0x1d6f0a10, 0x4c21, 0x4b5e, {0x9a, 0x3d, 0x5e, 0x17, 0x42, 0x88, 0x0b, 0x61}};

// A counted object with one interface of its own. Its destructor makes
// reference traffic on itself, which must not delete it a second time.
class PersistObject : public CUnknown, public IPersist {
 public:
  PersistObject(IUnknown* outer, int* destroyed) : CUnknown(L"PersistObject", outer), destroyed_(destroyed) {}
  ~PersistObject() override {
    // The last Release has already brought the count to 0 when this runs, so the pair takes it to
    // 1 and back to 0. Without a guard that second 0 would start another delete.
    NonDelegatingAddRef();
    NonDelegatingRelease();
    ++*destroyed_;
  }

  CORVANTIS_DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
    *clsid = kPersistClass;
    return S_OK;
  }

  // The unknown that counts on the object itself even when there is an outer; the aggregate test
  // hands it to Outer as its inner pointer.
  IUnknown* Inner() { return AsIUnknown(this); }

 private:
  int* destroyed_;
};

// An aggregating object: it answers IUnknown itself and hands IPersist
// requests to the inner object's non-delegating unknown.
class Outer : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  // A plain counter is enough: the outer lives on the test's stack, is used from one thread and
  // does not delete itself at 0.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
  ULONG STDMETHODCALLTYPE Release() override { return --count; }

  ULONG count = 1;
  IUnknown* inner = nullptr;
};

using UnknownTest = ComTest;

TEST_F(UnknownTest, ObjectStartsUnreferencedCountsItselfAndDiesOnce) {
  int destroyed = 0;
  // Compared as a difference, so objects already alive elsewhere do not matter.
  const LONG before = ActiveObjectCount();
  auto* object = new PersistObject(nullptr, &destroyed);
  EXPECT_EQ(ActiveObjectCount(), before + 1);

  IUnknown* identity = object->Inner();
  EXPECT_EQ(identity->AddRef(), 1u);
  IPersist* persist = nullptr;
  ASSERT_EQ(identity->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
  // The first AddRef made 1 and the successful query 2, so this call makes 3. Both pointers share
  // one count, and three releases bring it back to 0.
  EXPECT_EQ(persist->AddRef(), 3u);
  EXPECT_EQ(persist->Release(), 2u);
  EXPECT_EQ(persist->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(identity->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(ActiveObjectCount(), before);
}

TEST_F(UnknownTest, QueryInterfaceAnswersItsIdentityAndRefusesOthers) {
  int destroyed = 0;
  auto* object = new PersistObject(nullptr, &destroyed);
  ComPtr<IUnknown> identity(object->Inner());

  EXPECT_EQ(identity->QueryInterface(IID_IPersist, nullptr), E_POINTER);
  // Starts as a non-null pointer, so the test can see that a refused query clears it.
  void* out = &destroyed;
  EXPECT_EQ(identity->QueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  ComPtr<IPersist> persist;
  ASSERT_EQ(identity->QueryInterface(IID_IPersist, persist.put_void()), S_OK);
  ComPtr<IUnknown> again;
  ASSERT_EQ(persist->QueryInterface(IID_IUnknown, again.put_void()), S_OK);
  // COM requires a query for IUnknown to give the same pointer from whichever interface it is
  // asked, because clients compare these pointers to tell objects apart.
  EXPECT_EQ(again.get(), identity.get());
  CLSID clsid = {};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kPersistClass);

  // These references have to go first: ReleaseLast expects identity to hold the only one left.
  persist.reset();
  again.reset();
  EXPECT_TRUE(testing::ReleaseLast(identity));
  EXPECT_EQ(destroyed, 1);
}

TEST_F(UnknownTest, AggregatedObjectCountsOnItsOuterAndKeepsItsOwnIdentity) {
  int destroyed = 0;
  Outer outer;
  auto* object = new PersistObject(&outer, &destroyed);
  outer.inner = object->Inner();
  EXPECT_EQ(outer.inner->AddRef(), 1u);  // the outer's own hold on its inner

  IPersist* persist = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
  EXPECT_EQ(outer.count, 2u);  // the interface's reference went to the outer
  EXPECT_EQ(testing::RefCount(outer.inner), 1u);

  IUnknown* fromPart = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromPart)), S_OK);
  EXPECT_EQ(fromPart, static_cast<IUnknown*>(&outer));
  fromPart->Release();

  IUnknown* identity = nullptr;
  // Asked through the inner pointer, IUnknown is the inner object, not the outer. The outer
  // depends on this to hold and release its part.
  ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, outer.inner);
  identity->Release();

  // The interface goes first, taking the outer from 2 to 1. Only then does the outer's own hold
  // take the inner from 1 to 0 and delete it.
  EXPECT_EQ(persist->Release(), 1u);
  EXPECT_EQ(outer.count, 1u);
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(UnknownTest, ReferenceCountIsExactUnderConcurrentTraffic) {
  int destroyed = 0;
  auto* object = new PersistObject(nullptr, &destroyed);
  ComPtr<IUnknown> identity(object->Inner());
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  {
    std::vector<std::unique_ptr<TestThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.push_back(std::make_unique<TestThread>([&identity] {
        // All additions come before the releases, so the threads overlap at high counts, up to 4 *
        // 20000 + 1 = 80001. The total must return to exactly 1: a lost update would delete the
        // object early or leave it alive after ReleaseLast.
        for (int i = 0; i < kRounds; ++i) identity->AddRef();
        for (int i = 0; i < kRounds; ++i) identity->Release();
      }));
    }
    for (auto& thread : threads) ASSERT_TRUE(thread->Join());
  }
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(testing::ReleaseLast(identity));
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace corvantis
