// An output pin that delivers samples through IMemInputPin. At connection it
// agrees on an allocator with the downstream pin; it commits the allocator
// when the filter leaves the stopped state and decommits it on Stop.
#pragma once

#include "framework/base_pin.h"

namespace corvantis {

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, const wchar_t* name,
                 const wchar_t* id);
  ~CBaseOutputPin() override;

  // An output pin makes connections; it does not receive them.
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  // Stream control arrives at input pins only.
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // The downstream pin's requirements, then its own allocator with
  // DecideBufferSize; on any failure once more with a new allocator of ours
  // and the same request. The allocator agreed is notified downstream.
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
  // Sets the buffer count and size on `allocator` for `request` (which holds
  // the downstream pin's requirements, cbAlign at least 1).
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  // Makes the allocator of our own used when the downstream's is not.
  virtual HRESULT InitAllocator(IMemAllocator** allocator);

  // Streaming, on the thread that delivers.
  HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                            DWORD flags);
  HRESULT Deliver(IMediaSample* sample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // The agreed allocator, not counted, or null.
  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  void ReleaseTransport();

  IMemAllocator* m_pAllocator = nullptr;  // counted
  IMemInputPin* m_pInputPin = nullptr;    // counted
};

}  // namespace corvantis
