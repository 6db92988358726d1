// The COM object model of the framework: a non-delegating IUnknown with an
// interlocked reference count, aggregation through an outer unknown, and the
// module-wide count of live objects that decides whether the DLL may unload.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace corvantis {

// The IUnknown of an object's own identity, as opposed to the IUnknown of its
// interfaces, which delegate to the owner when the object is aggregated.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Number of framework objects alive in this module (filters, pins,
// allocators, class factories). Every CUnknown raises it in its constructor
// and lowers it in its destructor; DllCanUnloadNow reads it.
LONG ActiveObjectCount();
void IncrementActiveObjectCount();
void DecrementActiveObjectCount();

// Base of every counted COM object. A new object starts with no reference;
// whoever creates it takes the first one. When the count falls to zero the
// object deletes itself; the count is parked at one during the destructor so
// that reference traffic from inside it cannot delete the object twice.
class CUnknown : public INonDelegatingUnknown {
 public:
  // `outer` is the controlling unknown when the object is aggregated, or
  // null; `name` is a debugging label and may be null.
  CUnknown(const wchar_t* name, IUnknown* outer);
  virtual ~CUnknown();

  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // The unknown that interface parts forward to: the outer object when
  // aggregated, otherwise this object's own non-delegating unknown.
  IUnknown* GetOwner() const { return owner_; }
  // The non-delegating unknown as the IUnknown that COM hands out (what an
  // aggregating outer object holds).
  IUnknown* NonDelegatingUnknown() { return &identity_; }

  const wchar_t* ObjectName() const { return name_; }

 protected:
  volatile LONG m_cRef;

 private:
  // A real IUnknown whose calls are the non-delegating ones.
  class Identity : public IUnknown {
   public:
    explicit Identity(CUnknown* object) : object_(object) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return object_->NonDelegatingQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return object_->NonDelegatingAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return object_->NonDelegatingRelease(); }

   private:
    CUnknown* const object_;
  };

  const wchar_t* const name_;
  Identity identity_;
  IUnknown* const owner_;
};

// Stores `unknown` through `ppv` with one reference added and returns S_OK.
HRESULT GetInterface(IUnknown* unknown, void** ppv);

// The non-delegating unknown of `object` as the IUnknown* COM expects.
inline IUnknown* AsIUnknown(CUnknown* object) { return object->NonDelegatingUnknown(); }

}  // namespace corvantis

// IUnknown of an interface implemented on a CUnknown-derived object: all three
// calls go to the owner, so every interface of the object shares one count
// and one QueryInterface. Place it in the public part of the class.
#define CORVANTIS_DECLARE_IUNKNOWN                                              \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { \
    return GetOwner()->QueryInterface(riid, ppv);                               \
  }                                                                             \
  ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }    \
  ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
