// Owner of one COM reference. Taking the address for an out parameter is
// explicit (put(), which first drops what is held); handing out a counted
// copy is explicit too (copy_to()).
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace corvantis {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a new reference on `p`.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ~ComPtr() { reset(); }

  ComPtr& operator=(const ComPtr& other) {
    if (other.p_) other.p_->AddRef();
    reset();
    p_ = other.p_;
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }

  // Adopts a reference the caller already owns.
  static ComPtr Attach(T* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  // Gives up the reference without releasing it.
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

  void reset() {
    T* p = p_;
    p_ = nullptr;
    if (p) p->Release();
  }

  // Releases what is held and returns the slot for an out parameter.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  // Stores a counted copy through `out` (null stays null).
  HRESULT copy_to(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace corvantis
