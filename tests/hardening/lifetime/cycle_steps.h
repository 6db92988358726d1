// The steps both kinds of lifetime cycle share.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>

#include "framework/com_ptr.h"
#include "framework/media_type.h"
#include "tests/filter/core_reference.h"

namespace corvantis::testing {

::testing::AssertionResult Failed(const char* what, HRESULT hr);

// MEDIASUBTYPE_RGB24 for 3 bytes per pixel, MEDIASUBTYPE_RGB32 for 4.
const GUID& SubtypeOf(int bytesPerPixel);

// The source's type: bottom-up RGB24 or RGB32 of the input size.
CMediaType InputTypeOf(const FrameSetup& setup);
// Whether the downstream must ask for the output layout (top-down, or a
// pitch other than the output width) instead of taking the offered type.
bool AsksForLayout(const FrameSetup& setup);
// The type the downstream asks for then.
CMediaType AskedTypeOf(const FrameSetup& setup);

// The filter as a host gets it from CoCreateInstance: a class factory of its
// own from DllGetClassObject, one object from it, the factory released (and
// gone: the factory was the caller's alone). While the filter lives the
// module answers DllCanUnloadNow with S_FALSE.
::testing::AssertionResult CreateThroughFactory(ComPtr<IBaseFilter>* filter);

// put_Size and put_Method of the setup, through IResize and IScaleSettings.
::testing::AssertionResult ApplySettings(IBaseFilter* filter, const FrameSetup& setup);

// Undoes the link from `out` at both ends, through the graph when there is
// one, and checks that `out` is no longer connected.
::testing::AssertionResult Unlink(IPin* out, IFilterGraph* graph, const char* what);

}  // namespace corvantis::testing
