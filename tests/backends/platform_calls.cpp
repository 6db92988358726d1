/*
 * Redirects a set of GDI and GDI+ imports of the test executable to hooks that forward to the real
 * functions, log one readable entry per call and can return a failure a test asked for.
 * InstallHooks patches the import table once and stores the real addresses; the hooks call through
 * those, then name the handles and pointers they saw. Entries, names and pending failures sit in
 * one shared Recorder behind one lock, which a CallRecording resets and switches on. Outside a
 * recording the hooks just forward.
 */
#include "tests/backends/platform_calls.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace corvantis::testing {

using namespace Gdiplus;

namespace {

// One requested failure: skip is how many more calls still go through, and status is what the
// failing GDI+ call returns. CreateDIBSection and GdipAlloc return null and ignore it.
struct Failure {
  PlatformCall call;
  int skip;
  GpStatus status;
};

struct Recorder {
  Recorder() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  bool recording = false;
  std::vector<std::string> calls;
  // Keyed by numeric value, so handles, GDI+ objects and plain memory share one table. Entries
  // stay after a release, which lets a hook name an object it has just deleted.
  std::map<uintptr_t, std::string> names;
  std::map<std::string, int> created;  // per kind
  std::vector<Failure> failures;
};

Recorder& TheRecorder() {
  static Recorder* recorder = new Recorder();  // lives as long as the hooks
  return *recorder;
}

// Scoped ownership of the recorder's lock. A thread may enter a critical section it already holds,
// so a hook can keep it while calling Log, which takes it too.
class Hold {
 public:
  Hold() { EnterCriticalSection(&TheRecorder().lock); }
  ~Hold() { LeaveCriticalSection(&TheRecorder().lock); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

// The lock is released on return, so recording may end before the hook takes its own Hold; Log
// therefore checks the flag again.
bool Recording() {
  Hold hold;
  return TheRecorder().recording;
}

// True when this call of `call` is the one to fail; *status gets its status.
bool ShouldFail(PlatformCall call, GpStatus* status = nullptr) {
  Hold hold;
  Recorder& r = TheRecorder();
  if (!r.recording) return false;
  for (auto it = r.failures.begin(); it != r.failures.end(); ++it) {
    if (it->call != call) continue;
    // With skip 1 the first call sees 1 and goes through, the second sees 0 and fails. A call that
    // fails here does not count down later requests for the same function, because the loop
    // returns.
    if (it->skip-- > 0) continue;
    if (status) *status = it->status;
    r.failures.erase(it);
    return true;
  }
  return false;
}

// PixelFormat24bppRGB, 137224, prints as 0x21808, the form the expected entries use.
std::string Hex(uintptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

// The name of a handle or pointer, as described in the header. Lock held.
std::string NameLocked(const void* p) {
  if (!p) return "null";
  const auto it = TheRecorder().names.find(reinterpret_cast<uintptr_t>(p));
  // An object created before the recording began has no name and shows as hex.
  return it != TheRecorder().names.end() ? it->second : Hex(reinterpret_cast<uintptr_t>(p));
}

// Names what a call created after its kind; null stays unnamed. Lock held.
std::string NameNewLocked(const void* p, const char* kind) {
  if (!p) return "null";
  // The count goes up first, so two bitmaps become img1 and img2; a null result uses up no number.
  const std::string name = kind + std::to_string(++TheRecorder().created[kind]);
  // Overwrites an older name, because an address can be handed out again after its first owner was
  // released.
  TheRecorder().names[reinterpret_cast<uintptr_t>(p)] = name;
  return name;
}

std::string Join(std::initializer_list<std::string> parts, const char* separator = ", ") {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

std::string N(long long value) { return std::to_string(value); }

// Checks the flag itself, so hooks whose entries name no object can call it directly.
void Log(const std::string& entry) {
  Hold hold;
  if (TheRecorder().recording) TheRecorder().calls.push_back(entry);
}

// --- the originals and the hooks -------------------------------------------

using CreateCompatibleDCFn = HDC(WINAPI*)(HDC);
using CreateDIBSectionFn = HBITMAP(WINAPI*)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
using SelectObjectFn = HGDIOBJ(WINAPI*)(HDC, HGDIOBJ);
using SetStretchBltModeFn = int(WINAPI*)(HDC, int);
using StretchBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, DWORD);
using GdiFlushFn = BOOL(WINAPI*)();
using DeleteDCFn = BOOL(WINAPI*)(HDC);
using DeleteObjectFn = BOOL(WINAPI*)(HGDIOBJ);
using GdipAllocFn = void*(WINGDIPAPI*)(size_t);
using GdipFreeFn = void(WINGDIPAPI*)(void*);
using GdipCreateBitmapFromScan0Fn = GpStatus(WINGDIPAPI*)(INT, INT, INT, PixelFormat, BYTE*,
                                                          GpBitmap**);
using GdipDisposeImageFn = GpStatus(WINGDIPAPI*)(GpImage*);
using GdipCloneImageFn = GpStatus(WINGDIPAPI*)(GpImage*, GpImage**);
using GdipBitmapLockBitsFn = GpStatus(WINGDIPAPI*)(GpBitmap*, const GpRect*, UINT, PixelFormat,
                                                   BitmapData*);
using GdipBitmapUnlockBitsFn = GpStatus(WINGDIPAPI*)(GpBitmap*, BitmapData*);
using GdipGetImageGraphicsContextFn = GpStatus(WINGDIPAPI*)(GpImage*, GpGraphics**);
using GdipSetInterpolationModeFn = GpStatus(WINGDIPAPI*)(GpGraphics*, InterpolationMode);
using GdipDrawImageRectRectIFn = GpStatus(WINGDIPAPI*)(GpGraphics*, GpImage*, INT, INT, INT, INT,
                                                       INT, INT, INT, INT, GpUnit,
                                                       const GpImageAttributes*, DrawImageAbort,
                                                       VOID*);
using GdipDeleteGraphicsFn = GpStatus(WINGDIPAPI*)(GpGraphics*);
using GdiplusStartupFn = GpStatus(WINGDIPAPI*)(ULONG_PTR*, const GdiplusStartupInput*,
                                               GdiplusStartupOutput*);
using GdiplusShutdownFn = VOID(WINGDIPAPI*)(ULONG_PTR);

// Filled by InstallHooks, each before its import slot is redirected. Hooks must forward through
// these pointers: a call by the plain function name would go through the patched slot and back
// into the hook.
CreateCompatibleDCFn realCreateCompatibleDC;
CreateDIBSectionFn realCreateDIBSection;
SelectObjectFn realSelectObject;
SetStretchBltModeFn realSetStretchBltMode;
StretchBltFn realStretchBlt;
GdiFlushFn realGdiFlush;
DeleteDCFn realDeleteDC;
DeleteObjectFn realDeleteObject;
GdipAllocFn realGdipAlloc;
GdipFreeFn realGdipFree;
GdipCreateBitmapFromScan0Fn realGdipCreateBitmapFromScan0;
GdipDisposeImageFn realGdipDisposeImage;
GdipCloneImageFn realGdipCloneImage;
GdipBitmapLockBitsFn realGdipBitmapLockBits;
GdipBitmapUnlockBitsFn realGdipBitmapUnlockBits;
GdipGetImageGraphicsContextFn realGdipGetImageGraphicsContext;
GdipSetInterpolationModeFn realGdipSetInterpolationMode;
GdipDrawImageRectRectIFn realGdipDrawImageRectRectI;
GdipDeleteGraphicsFn realGdipDeleteGraphics;
GdiplusStartupFn realGdiplusStartup;
GdiplusShutdownFn realGdiplusShutdown;

// The usual pattern: make the real call without the lock, leave when nothing is recorded, then
// hold the lock across naming and logging so that another thread cannot change the names in
// between.
HDC WINAPI HookCreateCompatibleDC(HDC dc) {
  HDC created = realCreateCompatibleDC(dc);
  if (!Recording()) return created;
  Hold hold;
  Log("CreateCompatibleDC(" + NameLocked(dc) + ") -> " + NameNewLocked(created, "dc"));
  return created;
}

HBITMAP WINAPI HookCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                    HANDLE section, DWORD offset) {
  HBITMAP created = nullptr;
  if (ShouldFail(PlatformCall::CreateDIBSection)) {
    // Without the real call nothing would set the out pointer, so it is cleared to match the null
    // bitmap.
    if (bits) *bits = nullptr;
  } else {
    created = realCreateDIBSection(dc, info, usage, bits, section, offset);
  }
  if (!Recording()) return created;
  Hold hold;
  std::string header = "null";
  if (info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The sign of the height is kept: a top-down 4 by 3 bitmap with a 40 byte header reads {40
    // 4x-3 24bpp compression 0}.
    header = "{" + N(h.biSize) + " " + N(h.biWidth) + "x" + N(h.biHeight) + " " + N(h.biBitCount) +
             "bpp compression " + N(h.biCompression) + "}";
  }
  Log("CreateDIBSection(" +
      Join({NameLocked(dc), header,
            usage == DIB_RGB_COLORS ? std::string("DIB_RGB_COLORS") : N(usage),
            bits ? std::string("bits") : std::string("null"), NameLocked(section), N(offset)}) +
      ") -> " + NameNewLocked(created, "dib"));
  return created;
}

HGDIOBJ WINAPI HookSelectObject(HDC dc, HGDIOBJ object) {
  HGDIOBJ previous = realSelectObject(dc, object);
  if (!Recording()) return previous;
  Hold hold;
  Log("SelectObject(" + NameLocked(dc) + ", " + NameLocked(object) + ")");
  return previous;
}

int WINAPI HookSetStretchBltMode(HDC dc, int mode) {
  const int previous = realSetStretchBltMode(dc, mode);
  if (!Recording()) return previous;
  Hold hold;
  const std::string name = mode == COLORONCOLOR ? "COLORONCOLOR" : mode == HALFTONE ? "HALFTONE" : N(mode);
  Log("SetStretchBltMode(" + NameLocked(dc) + ", " + name + ")");
  return previous;
}

BOOL WINAPI HookStretchBlt(HDC dst, int dx, int dy, int dw, int dh, HDC src, int sx, int sy,
                           int sw, int sh, DWORD rop) {
  const BOOL done = realStretchBlt(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, rop);
  if (!Recording()) return done;
  Hold hold;
  // Destination first, each rectangle as x y width height: shrinking 8x6 to 4x3 reads
  // StretchBlt(dc1, 0 0 4 3, dc2, 0 0 8 6, SRCCOPY).
  Log("StretchBlt(" +
      Join({NameLocked(dst), Join({N(dx), N(dy), N(dw), N(dh)}, " "), NameLocked(src),
            Join({N(sx), N(sy), N(sw), N(sh)}, " "),
            rop == SRCCOPY ? std::string("SRCCOPY") : Hex(rop)}) +
      ")");
  return done;
}

BOOL WINAPI HookGdiFlush() {
  const BOOL done = realGdiFlush();
  Log("GdiFlush()");
  return done;
}

BOOL WINAPI HookDeleteDC(HDC dc) {
  // The handle is gone when the entry is built, but only its value is looked up, and its name is
  // still in the table.
  const BOOL done = realDeleteDC(dc);
  if (!Recording()) return done;
  Hold hold;
  Log("DeleteDC(" + NameLocked(dc) + ")" + (done ? "" : " failed"));
  return done;
}

BOOL WINAPI HookDeleteObject(HGDIOBJ object) {
  const BOOL done = realDeleteObject(object);
  if (!Recording()) return done;
  Hold hold;
  // GDI refuses to delete a bitmap still selected into a device context; the suffix makes that
  // visible.
  Log("DeleteObject(" + NameLocked(object) + ")" + (done ? "" : " failed"));
  return done;
}

void* WINGDIPAPI HookGdipAlloc(size_t size) {
  // An injected failure never reaches GDI+, so there is no block to free.
  void* memory = ShouldFail(PlatformCall::GdipAlloc) ? nullptr : realGdipAlloc(size);
  if (!Recording()) return memory;
  Hold hold;
  Log("GdipAlloc(" + N(static_cast<long long>(size)) + ") -> " + NameNewLocked(memory, "mem"));
  return memory;
}

void WINGDIPAPI HookGdipFree(void* memory) {
  realGdipFree(memory);
  if (!Recording()) return;
  Hold hold;
  Log("GdipFree(" + NameLocked(memory) + ")");
}

GpStatus WINGDIPAPI HookGdipCreateBitmapFromScan0(INT width, INT height, INT stride,
                                                  PixelFormat format, BYTE* scan0,
                                                  GpBitmap** bitmap) {
  // ShouldFail writes status only when it fires, so this Ok gives way to either the injected
  // status or the real one.
  GpStatus status = Ok;
  if (ShouldFail(PlatformCall::GdipCreateBitmapFromScan0, &status)) {
    if (bitmap) *bitmap = nullptr;
  } else {
    status = realGdipCreateBitmapFromScan0(width, height, stride, format, scan0, bitmap);
  }
  if (!Recording()) return status;
  Hold hold;
  // A 5 by 3 bitmap with no caller pixels reads GdipCreateBitmapFromScan0(5, 3, 0, 0x21808, null)
  // -> img1 status 0.
  Log("GdipCreateBitmapFromScan0(" +
      Join({N(width), N(height), N(stride), Hex(format), NameLocked(scan0)}) + ") -> " +
      NameNewLocked(bitmap ? *bitmap : nullptr, "img") + " status " + N(status));
  return status;
}

GpStatus WINGDIPAPI HookGdipDisposeImage(GpImage* image) {
  const GpStatus status = realGdipDisposeImage(image);
  if (!Recording()) return status;
  Hold hold;
  Log("GdipDisposeImage(" + NameLocked(image) + ")" + (status == Ok ? "" : " failed"));
  return status;
}

GpStatus WINGDIPAPI HookGdipCloneImage(GpImage* image, GpImage** copy) {
  GpStatus status = Ok;
  if (ShouldFail(PlatformCall::GdipCloneImage, &status)) {
    if (copy) *copy = nullptr;
  } else {
    status = realGdipCloneImage(image, copy);
  }
  if (!Recording()) return status;
  Hold hold;
  // Copies share the img numbering with created bitmaps, so cloning img1 can give img2.
  Log("GdipCloneImage(" + NameLocked(image) + ") -> " +
      NameNewLocked(copy ? *copy : nullptr, "img") + " status " + N(status));
  return status;
}

GpStatus WINGDIPAPI HookGdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT mode,
                                           PixelFormat format, BitmapData* data) {
  GpStatus status = Ok;
  // An injected failure skips the real lock: the bitmap stays unlocked and data keeps what the
  // caller put there.
  if (!ShouldFail(PlatformCall::GdipBitmapLockBits, &status)) {
    status = realGdipBitmapLockBits(bitmap, rect, mode, format, data);
  }
  if (!Recording()) return status;
  Hold hold;
  const std::string area =
      rect ? Join({N(rect->X), N(rect->Y), N(rect->Width), N(rect->Height)}, " ") : "null";
  // The mode is a set of flags; read and write together, 1 and 2, print as 3.
  const std::string modeName = mode == ImageLockModeRead    ? "Read"
                               : mode == ImageLockModeWrite ? "Write"
                                                            : N(mode);
  // data is the caller's own struct and shows as a hex address unless the test named it with
  // CallRecording::Name.
  Log("GdipBitmapLockBits(" +
      Join({NameLocked(bitmap), area, modeName, Hex(format), NameLocked(data)}) + ") -> " +
      N(status));
  return status;
}

// A failure made here still unlocks, so the bitmap is not left locked.
GpStatus WINGDIPAPI HookGdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data) {
  GpStatus status = realGdipBitmapUnlockBits(bitmap, data);
  ShouldFail(PlatformCall::GdipBitmapUnlockBits, &status);
  if (!Recording()) return status;
  Hold hold;
  Log("GdipBitmapUnlockBits(" + NameLocked(bitmap) + ", " + NameLocked(data) + ") -> " +
      N(status));
  return status;
}

GpStatus WINGDIPAPI HookGdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  const GpStatus status = realGdipGetImageGraphicsContext(image, graphics);
  if (!Recording()) return status;
  Hold hold;
  // The status is left out here; a context that was not created shows as null.
  Log("GdipGetImageGraphicsContext(" + NameLocked(image) + ") -> " +
      NameNewLocked(graphics ? *graphics : nullptr, "gfx"));
  return status;
}

GpStatus WINGDIPAPI HookGdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode) {
  const GpStatus status = realGdipSetInterpolationMode(graphics, mode);
  if (!Recording()) return status;
  Hold hold;
  Log("GdipSetInterpolationMode(" + NameLocked(graphics) + ", " + N(mode) + ")");
  return status;
}

GpStatus WINGDIPAPI HookGdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dx,
                                               INT dy, INT dw, INT dh, INT sx, INT sy, INT sw,
                                               INT sh, GpUnit unit,
                                               const GpImageAttributes* attributes,
                                               DrawImageAbort abort, VOID* abortData) {
  const GpStatus status = realGdipDrawImageRectRectI(graphics, image, dx, dy, dw, dh, sx, sy, sw,
                                                     sh, unit, attributes, abort, abortData);
  if (!Recording()) return status;
  Hold hold;
  // Destination rectangle first, then source, as in StretchBlt. The callback is reduced to present
  // or null, which keeps its address out of comparisons.
  Log("GdipDrawImageRectRectI(" +
      Join({NameLocked(graphics), NameLocked(image), Join({N(dx), N(dy), N(dw), N(dh)}, " "),
            Join({N(sx), N(sy), N(sw), N(sh)}, " "),
            unit == UnitPixel ? std::string("UnitPixel") : N(unit), NameLocked(attributes),
            abort ? std::string("callback") : std::string("null"), NameLocked(abortData)}) +
      ")");
  return status;
}

GpStatus WINGDIPAPI HookGdipDeleteGraphics(GpGraphics* graphics) {
  const GpStatus status = realGdipDeleteGraphics(graphics);
  if (!Recording()) return status;
  Hold hold;
  Log("GdipDeleteGraphics(" + NameLocked(graphics) + ")" + (status == Ok ? "" : " failed"));
  return status;
}

GpStatus WINGDIPAPI HookGdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                       GdiplusStartupOutput* output) {
  const GpStatus status = realGdiplusStartup(token, input, output);
  // Logged whatever the status, so a refused start shows up too.
  Log("GdiplusStartup()");
  return status;
}

VOID WINGDIPAPI HookGdiplusShutdown(ULONG_PTR token) {
  realGdiplusShutdown(token);
  Log("GdiplusShutdown()");
}

// --- the import table ---------------------------------------------------------

struct Hook {
  const char* dll;
  const char* function;
  void* replacement;
  void** original;
  bool found;
};

// Fn is deduced from both arguments, so a hook whose signature differs from its stored pointer
// does not compile. After the casts to void* nothing checks this any more.
template <typename Fn>
Hook MakeHook(const char* dll, const char* function, Fn replacement, Fn* original) {
  return Hook{dll, function, reinterpret_cast<void*>(replacement),
              reinterpret_cast<void**>(original), false};
}

// Patches the import table of the running executable. It must run only once: a second pass would
// store the hooks' own addresses as the originals, and each hook would call itself without end.
bool InstallHooks() {
  // Each row must name a function this executable imports by name; a single one not found makes
  // the whole install report false.
  Hook hooks[] = {
      MakeHook("gdi32.dll", "CreateCompatibleDC", &HookCreateCompatibleDC, &realCreateCompatibleDC),
      MakeHook("gdi32.dll", "CreateDIBSection", &HookCreateDIBSection, &realCreateDIBSection),
      MakeHook("gdi32.dll", "SelectObject", &HookSelectObject, &realSelectObject),
      MakeHook("gdi32.dll", "SetStretchBltMode", &HookSetStretchBltMode, &realSetStretchBltMode),
      MakeHook("gdi32.dll", "StretchBlt", &HookStretchBlt, &realStretchBlt),
      MakeHook("gdi32.dll", "GdiFlush", &HookGdiFlush, &realGdiFlush),
      MakeHook("gdi32.dll", "DeleteDC", &HookDeleteDC, &realDeleteDC),
      MakeHook("gdi32.dll", "DeleteObject", &HookDeleteObject, &realDeleteObject),
      MakeHook("gdiplus.dll", "GdipAlloc", &HookGdipAlloc, &realGdipAlloc),
      MakeHook("gdiplus.dll", "GdipFree", &HookGdipFree, &realGdipFree),
      MakeHook("gdiplus.dll", "GdipCreateBitmapFromScan0", &HookGdipCreateBitmapFromScan0,
               &realGdipCreateBitmapFromScan0),
      MakeHook("gdiplus.dll", "GdipDisposeImage", &HookGdipDisposeImage, &realGdipDisposeImage),
      MakeHook("gdiplus.dll", "GdipCloneImage", &HookGdipCloneImage, &realGdipCloneImage),
      MakeHook("gdiplus.dll", "GdipBitmapLockBits", &HookGdipBitmapLockBits,
               &realGdipBitmapLockBits),
      MakeHook("gdiplus.dll", "GdipBitmapUnlockBits", &HookGdipBitmapUnlockBits,
               &realGdipBitmapUnlockBits),
      MakeHook("gdiplus.dll", "GdipGetImageGraphicsContext", &HookGdipGetImageGraphicsContext,
               &realGdipGetImageGraphicsContext),
      MakeHook("gdiplus.dll", "GdipSetInterpolationMode", &HookGdipSetInterpolationMode,
               &realGdipSetInterpolationMode),
      MakeHook("gdiplus.dll", "GdipDrawImageRectRectI", &HookGdipDrawImageRectRectI,
               &realGdipDrawImageRectRectI),
      MakeHook("gdiplus.dll", "GdipDeleteGraphics", &HookGdipDeleteGraphics,
               &realGdipDeleteGraphics),
      MakeHook("gdiplus.dll", "GdiplusStartup", &HookGdiplusStartup, &realGdiplusStartup),
      MakeHook("gdiplus.dll", "GdiplusShutdown", &HookGdiplusShutdown, &realGdiplusShutdown),
  };

  // This handle is the address the executable is loaded at. Only its own table is changed, so
  // calls that DLLs make among themselves, such as GDI+ into GDI, are not recorded.
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return false;
  // One descriptor per imported DLL; a zero Name ends the list.
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    const char* dll = reinterpret_cast<const char*>(base + d->Name);
    // The loader overwrites the FirstThunk slots with addresses, while OriginalFirstThunk keeps
    // the names. Both arrays run in the same order, so they are stepped together.
    const DWORD namesAt = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesAt);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal has a number in place of a name and cannot be matched.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
          base + names->u1.AddressOfData);
      const char* function = reinterpret_cast<const char*>(byName->Name);
      for (Hook& hook : hooks) {
        // DLL names are compared without case, since an import table may spell one GDI32.dll;
        // function names are case-sensitive.
        if (hook.found || lstrcmpiA(dll, hook.dll) != 0 || std::strcmp(function, hook.function) != 0) {
          continue;
        }
        DWORD oldProtection = 0;
        void* slot = &slots->u1.Function;
        // The table's page may be read-only, so it is opened for the write and then gets its old
        // protection back. Giving up here leaves earlier slots redirected; they still forward, as
        // their originals are stored.
        if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtection)) return false;
        *hook.original = reinterpret_cast<void*>(slots->u1.Function);
        // The original is stored first, so a call arriving through the new address can already
        // forward.
        slots->u1.Function = reinterpret_cast<uintptr_t>(hook.replacement);
        VirtualProtect(slot, sizeof(void*), oldProtection, &oldProtection);
        hook.found = true;
      }
    }
  }
  for (const Hook& hook : hooks) {
    if (!hook.found) return false;
  }
  return true;
}

}  // namespace

bool PlatformCallsInstalled() {
  // The first caller installs and later ones get the same answer; a failure is remembered, not
  // retried.
  static const bool installed = InstallHooks();
  return installed;
}

CallRecording::CallRecording() {
  // The result is dropped here, so a test has to assert it itself, as GdipHolderTest does in
  // SetUp.
  PlatformCallsInstalled();
  Hold hold;
  Recorder& r = TheRecorder();
  // Numbering restarts too, so each recording begins at img1 and mem1. Recordings must not
  // overlap: a second one would wipe the first's entries, and its end would switch both off.
  r.calls.clear();
  r.names.clear();
  r.created.clear();
  r.failures.clear();
  r.recording = true;
}

CallRecording::~CallRecording() {
  Hold hold;
  Recorder& r = TheRecorder();
  r.recording = false;
  // Requests that never fired are dropped; entries and names stay until the next recording starts.
  r.failures.clear();
}

// Returns a copy taken under the lock, so hooks may add entries while a test compares it.
std::vector<std::string> CallRecording::Calls() const {
  Hold hold;
  return TheRecorder().calls;
}

// Keeps names, counters and pending failures: img1 is still img1 afterwards, and the next image
// becomes img2.
void CallRecording::Clear() {
  Hold hold;
  TheRecorder().calls.clear();
}

void CallRecording::Name(const void* address, const std::string& name) {
  Hold hold;
  TheRecorder().names[reinterpret_cast<uintptr_t>(address)] = name;
}

std::string CallRecording::NameOf(const void* address) const {
  Hold hold;
  const auto it = TheRecorder().names.find(reinterpret_cast<uintptr_t>(address));
  // An address without a name gives an empty string, not the hex or null a log entry shows.
  return it != TheRecorder().names.end() ? it->second : std::string();
}

// Calls count from this moment on: with skip 2, two go through and the third fails. Several
// requests can wait at once, and each fires one time.
void CallRecording::Fail(PlatformCall call, int skip, GpStatus status) {
  Hold hold;
  TheRecorder().failures.push_back(Failure{call, skip, status});
}

}  // namespace corvantis::testing
