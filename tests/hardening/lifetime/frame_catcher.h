// The downstream end of a lifetime cycle when no graph is built: a sink of
// our own whose one input pin takes any video type and keeps the bytes of
// every frame it receives. It offers an allocator of its own, or none, so
// that the upstream output pin settles on its own allocator instead.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/input_pin.h"

namespace corvantis::testing {

class CFrameCatcherPin;

class CFrameCatcher : public CBaseFilter {
 public:
  static const CLSID kClassId;

  explicit CFrameCatcher(bool offersAllocator);
  ~CFrameCatcher() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CFrameCatcherPin* Pin() const { return pin_; }
  bool OffersAllocator() const { return offersAllocator_; }

  // The bytes of each frame received so far, in order.
  std::vector<std::vector<BYTE>> Frames();
  void Keep(const BYTE* bytes, LONG length);

 private:
  CCritSec lock_;
  const bool offersAllocator_;
  CFrameCatcherPin* pin_;
  CCritSec framesLock_;
  std::vector<std::vector<BYTE>> frames_;
};

class CFrameCatcherPin : public CBaseInputPin {
 public:
  CFrameCatcherPin(CFrameCatcher* catcher, CCritSec* lock);

  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;

 private:
  CFrameCatcher* const catcher_;
};

}  // namespace corvantis::testing
