/* A C client of the registered filter: every method of IResize and IScaleSettings through the package's header, one line per call.
 * Built by package_test.sh against the unpacked include/ folder only, in
 * both bitnesses; the script compares the lines with what they must be. */
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>

#include <initguid.h>
#include <corvantis/corvantis.h>

#include <stdio.h>
#include <string.h>

/* The text form of a GUID is 38 characters plus the terminator, 39 in all, so 40 is enough. */
static void Guid(const char* name, REFGUID guid) {
  WCHAR text[40];
  StringFromGUID2(guid, text, 40);
  printf("%s %ls\n", name, text);
}

static void Result(const char* call, HRESULT hr) { printf("%s 0x%08lX\n", call, (unsigned long)hr); }

/* The outputs start at -1, so a value that the call did not write shows up as -1 in the line. */
static void Size(IResize* resize) {
  int height = -1, width = -1;
  long flag = -1;
  HRESULT hr = resize->lpVtbl->get_Size(resize, &height, &width, &flag);
  printf("get_Size 0x%08lX %d %d %ld\n", (unsigned long)hr, height, width, flag);
}

int main(void) {
  IBaseFilter* filter = NULL;
  IResize* resize = NULL;
  IScaleSettings* settings = NULL;
  HRESULT hr;
  int height = -1, width = -1;
  long flag = -1;
  VIDEOINFOHEADER format;
  AM_MEDIA_TYPE type, copy;

  /* In C a REFGUID is a pointer, hence the address of each constant here and in the COM calls
     below. */
  Guid("CLSID_Corvantis", &CLSID_Corvantis);
  Guid("IID_IResize", &IID_IResize);
  Guid("IID_IScaleSettings", &IID_IScaleSettings);
  printf("flags %d %d %d %d\n", RESIZEF_STRETCH, RESIZEF_CROP, RESIZEF_PRESERVEASPECTRATIO,
         RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX);
  printf("methods %d %d %d %d %d\n", CORVANTIS_METHOD_GDIP_DEFAULT, CORVANTIS_METHOD_GDI_HALFTONE,
         CORVANTIS_METHOD_NEAREST, CORVANTIS_METHOD_LANCZOS, CORVANTIS_METHOD_COUNT);

  CoInitializeEx(NULL, COINIT_MULTITHREADED);
  hr = CoCreateInstance(&CLSID_Corvantis, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter, (void**)&filter);
  Result("CoCreateInstance", hr);
  if (FAILED(hr)) return 1;
  Result("QueryInterface(IResize)", filter->lpVtbl->QueryInterface(filter, &IID_IResize, (void**)&resize));
  Result("QueryInterface(IScaleSettings)",
         filter->lpVtbl->QueryInterface(filter, &IID_IScaleSettings, (void**)&settings));
  /* Everything after this calls through both pointers, so a missing interface ends the run early
     with exit code 1. */
  if (!resize || !settings) return 1;

  /* IResize, in its vtable order. */
  Size(resize);
  Result("get_Size(NULL)", resize->lpVtbl->get_Size(resize, NULL, &width, &flag));
  hr = resize->lpVtbl->get_InputSize(resize, &height, &width);
  printf("get_InputSize 0x%08lX %d %d\n", (unsigned long)hr, height, width);
  Result("get_InputSize(NULL)", resize->lpVtbl->get_InputSize(resize, &height, NULL));
  /* Height comes before width: this asks for 320 wide by 240 high. The numbers in the labels are
     fixed text, so they must be changed together with the arguments. */
  Result("put_Size(240, 320, 2)", resize->lpVtbl->put_Size(resize, 240, 320, RESIZEF_PRESERVEASPECTRATIO));
  Size(resize);
  Result("put_Size(320, 240, 0)", resize->lpVtbl->put_Size(resize, 320, 240, RESIZEF_STRETCH));
  Size(resize); /* the swapped size: unchanged, but the flag is set */
  Result("put_Size(0, 320, 1)", resize->lpVtbl->put_Size(resize, 0, 320, RESIZEF_CROP));
  /* 0x7FFFFFFF is the largest int, so arithmetic on this width can overflow; the Size line that
     follows shows what this call and the zero height left behind. */
  Result("put_Size(48, 0x7FFFFFFF, 1)", resize->lpVtbl->put_Size(resize, 48, 0x7FFFFFFF, RESIZEF_CROP));
  Size(resize);

  /* Clearing first leaves biSizeImage at 0, which makes the size printed after get_MediaType
     telling: a full 640 x 480 frame at 4 bytes a pixel is 1,228,800 bytes. */
  memset(&format, 0, sizeof format);
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = 640;
  format.bmiHeader.biHeight = 480;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  memset(&type, 0, sizeof type);
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_RGB32;
  type.formattype = FORMAT_VideoInfo;
  type.cbFormat = sizeof format;
  /* The format block lives on this function's stack, so type must not be passed to anything that
     frees pbFormat. */
  type.pbFormat = (BYTE*)&format;
  Result("put_MediaType", resize->lpVtbl->put_MediaType(resize, &type));
  Result("put_MediaType(NULL)", resize->lpVtbl->put_MediaType(resize, NULL));
  /* If get_MediaType fails without writing, pbFormat is still null and the CoTaskMemFree below
     does nothing. */
  memset(&copy, 0, sizeof copy);
  hr = resize->lpVtbl->get_MediaType(resize, &copy);
  /* The length is checked before the cast, since a shorter block would be read past its end. */
  if (SUCCEEDED(hr) && copy.pbFormat && copy.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const VIDEOINFOHEADER* got = (const VIDEOINFOHEADER*)copy.pbFormat;
    /* The last number is 1 when the returned format block is a different one from the block given
       to put_MediaType. */
    printf("get_MediaType 0x%08lX RGB32 %d, %ldx%ld, %lu bytes, own block %d\n", (unsigned long)hr,
           IsEqualGUID(&copy.subtype, &MEDIASUBTYPE_RGB32), (long)got->bmiHeader.biWidth,
           (long)got->bmiHeader.biHeight, (unsigned long)got->bmiHeader.biSizeImage,
           copy.pbFormat != (BYTE*)&format);
  } else {
    Result("get_MediaType", hr);
  }
  CoTaskMemFree(copy.pbFormat); /* the caller's copy */
  Result("get_MediaType(NULL)", resize->lpVtbl->get_MediaType(resize, NULL));

  /* IScaleSettings, in its vtable order. */
  Result("put_Method(14)", settings->lpVtbl->put_Method(settings, CORVANTIS_METHOD_LANCZOS));
  /* The count is one past the last method, so with 14 accepted as a method this probes the upper
     edge, and -1 the lower. */
  Result("put_Method(15)", settings->lpVtbl->put_Method(settings, CORVANTIS_METHOD_COUNT));
  Result("put_Method(-1)", settings->lpVtbl->put_Method(settings, -1));
  Result("put_Flag(5)", settings->lpVtbl->put_Flag(settings, 5));
  /* Reads the flag back through IResize after setting it through IScaleSettings, showing whether
     the two interfaces share it. */
  Size(resize);
  Result("put_Extra(7)", settings->lpVtbl->put_Extra(settings, 7));

  /* The filter goes last so that the printed number is what remains after all three references are
     given back; 0 means nothing else holds it. CoUninitialize has to follow, because it can unload
     the DLL whose code Release runs. */
  settings->lpVtbl->Release(settings);
  resize->lpVtbl->Release(resize);
  printf("Release %lu\n", (unsigned long)filter->lpVtbl->Release(filter));
  CoUninitialize();
  return 0;
}
