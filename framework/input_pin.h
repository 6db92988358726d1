// An input pin that receives samples through IMemInputPin. It offers an
// allocator of its own, accepts the one the upstream pin decides on, and
// checks each sample against the streaming state and its media type.
#pragma once

#include <atomic>

#include "framework/base_pin.h"

namespace corvantis {

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, const wchar_t* name,
                const wchar_t* id);
  ~CBaseInputPin() override;

  CORVANTIS_DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // An input pin receives connections; it does not make them.
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  // IMemInputPin
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  // The base checks: CheckStreaming, the pointer, then AcceptSample.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  // Answers for the downstream side: S_OK when a connected downstream input
  // pin may block, S_FALSE when none can (S_OK with no output pins at all).
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

  HRESULT BreakConnect() override;
  HRESULT Inactive() override;

  // Whether a sample or end of stream may come in now: VFW_E_WRONG_STATE
  // while stopped, S_FALSE while flushing, VFW_E_RUNTIME_ERROR once the
  // stream has ended on an error.
  virtual HRESULT CheckStreaming();
  // Reads the sample's properties into SampleProps(). A sample carrying a
  // new media type that CheckMediaType refuses ends the stream (end of stream
  // sent on, EC_ERRORABORT to the graph) and gives VFW_E_INVALIDMEDIATYPE;
  // the connection keeps its type. A type identical to the stream's current
  // one (the last one a sample brought and the pin accepted, else the
  // connection's) is no change and is not tested again, unless the last
  // change was refused (the filter may have taken part of it).
  HRESULT AcceptSample(IMediaSample* sample);
  // The properties of the sample being received.
  const AM_SAMPLE2_PROPERTIES& SampleProps() const { return m_SampleProps; }

  bool IsFlushing() const { return m_bFlushing.load(); }
  bool IsReadOnly() const { return m_bReadOnly; }
  // The allocator the upstream pin notified, not counted, or null.
  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  void ReadSampleProperties(IMediaSample* sample);
  void DropOwnedSampleType();

  IMemAllocator* m_pAllocator = nullptr;  // counted
  bool m_bReadOnly = false;
  std::atomic<bool> m_bFlushing{false};
  std::atomic<bool> m_bRunTimeError{false};
  AM_SAMPLE2_PROPERTIES m_SampleProps = {};

 private:
  // The copy GetMediaType made for a sample without IMediaSample2.
  AM_MEDIA_TYPE* ownedSampleType_ = nullptr;
  // The type the last accepted type change brought; empty while the stream
  // has the connection's type. Streaming thread only, cleared with the
  // connection.
  CMediaType streamType_;
  // False after a refused change, until a type is accepted again.
  bool streamTypeKnown_ = true;
};

}  // namespace corvantis
