// IResize, the DirectShow Editing Services interface through which a host
// sets the output size and resize flag, reads the input size, and sets and
// reads the output media type. Declared here in its published method order.
//
// Parameter order is height before width. Every method may be called on any
// thread at any time, also while the filter streams; a change takes effect
// at the next frame.
#pragma once

#include <windows.h>
#include <strmif.h>

// Resize flags: how the picture is fitted into the output frame. Any other
// value acts as RESIZEF_STRETCH.
#ifndef RESIZEF_STRETCH
enum {
  RESIZEF_STRETCH = 0,                          // scaled to fill, aspect ignored
  RESIZEF_CROP = 1,                             // centred at scale 1, cut or barred
  RESIZEF_PRESERVEASPECTRATIO = 2,              // whole picture, bars left
  RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX = 3,  // fills the frame, overflow cut
};
#endif

// {4ADA63A0-72D5-11D2-952A-0060081840BC}
inline constexpr IID IID_IResize = {
    0x4ada63a0, 0x72d5, 0x11d2, {0x95, 0x2a, 0x00, 0x60, 0x08, 0x18, 0x40, 0xbc}};

struct IResize : public IUnknown {
  // Output height, output width and resize flag.
  virtual HRESULT STDMETHODCALLTYPE get_Size(int* height, int* width, long* flag) = 0;
  // Height and width of the last input type the filter accepted.
  virtual HRESULT STDMETHODCALLTYPE get_InputSize(int* height, int* width) = 0;
  // Sets output size and flag and rewrites the offered output type. Does not
  // renegotiate a connection.
  virtual HRESULT STDMETHODCALLTYPE put_Size(int height, int width, long flag) = 0;
  // Copies the offered output type into the caller's record.
  virtual HRESULT STDMETHODCALLTYPE get_MediaType(AM_MEDIA_TYPE* type) = 0;
  // Replaces the offered output type; its picture size is the output size.
  virtual HRESULT STDMETHODCALLTYPE put_MediaType(const AM_MEDIA_TYPE* type) = 0;
};
