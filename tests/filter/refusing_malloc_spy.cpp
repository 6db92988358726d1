#include "tests/filter/refusing_malloc_spy.h"

#include <objbase.h>

namespace corvantis::testing {
namespace {

class RefusingMallocSpy final : public IMallocSpy {
 public:
  SIZE_T refuseFrom = 0;  // 0: refuses nothing
  int refused = 0;

  // IUnknown: the one instance is static; COM's references do not own it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
      *object = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // IMallocSpy: only the sizes of new allocations are looked at. A zero
  // count makes the allocation fail.
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T request) override {
    if (refuseFrom == 0 || request < refuseFrom) return request;
    ++refused;
    return 0;
  }
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual; }
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override { return request; }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  // A reallocation passes (a zero count would free the block).
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** actual, BOOL) override {
    *actual = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

RefusingMallocSpy& Spy() {
  static RefusingMallocSpy* spy = new RefusingMallocSpy;  // never freed: see the header
  return *spy;
}

}  // namespace

AllocationRefusal::AllocationRefusal(SIZE_T refuseFrom) {
  Spy().refuseFrom = refuseFrom;
  Spy().refused = 0;
  registered_ = CoRegisterMallocSpy(&Spy()) == S_OK;
}

AllocationRefusal::~AllocationRefusal() {
  Spy().refuseFrom = 0;
  if (registered_) CoRevokeMallocSpy();
}

int AllocationRefusal::Refused() const { return Spy().refused; }

}  // namespace corvantis::testing
