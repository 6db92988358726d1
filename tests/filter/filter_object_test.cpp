// The filter object: its defaults, its interface table, the identities of
// its interfaces, aggregation and what its destruction releases.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include "filter/scale_filter.h"
#include "framework/media_type.h"
#include "tests/filter/scale_filter_harness.h"
#include "tests/support/com_test.h"
#include "tests/support/counting_unknown.h"

namespace corvantis::testing {
namespace {

using FilterObject = ComTest;

TEST_F(FilterObject, NewFilterHasItsDefaults) {
  ScaleFilterHarness f;
  ASSERT_NE(f.Filter(), nullptr);
  int height = 0, width = 0;
  long flag = 0;
  EXPECT_EQ(f->get_Size(&height, &width, &flag), S_OK);
  EXPECT_EQ(height, 200);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(flag, RESIZEF_CROP);

  // The empty media type: no identifiers, no block, fixed samples of 1 byte.
  AM_MEDIA_TYPE type{};
  type.pbFormat = reinterpret_cast<BYTE*>(&type);  // must be overwritten
  ASSERT_EQ(f->get_MediaType(&type), S_OK);
  EXPECT_EQ(type.majortype, GUID_NULL);
  EXPECT_EQ(type.subtype, GUID_NULL);
  EXPECT_EQ(type.formattype, GUID_NULL);
  EXPECT_EQ(type.bFixedSizeSamples, TRUE);
  EXPECT_EQ(type.bTemporalCompression, FALSE);
  EXPECT_EQ(type.lSampleSize, 1u);
  EXPECT_EQ(type.cbFormat, 0u);
  EXPECT_EQ(type.pbFormat, nullptr);
  EXPECT_EQ(type.pUnk, nullptr);

  // Before any input type the filter reports a zero input size.
  int inHeight = -1, inWidth = -1;
  // The -1 start values prove that the zeros are written by the call and not left over from the
  // declaration.
  EXPECT_EQ(f->get_InputSize(&inHeight, &inWidth), S_OK);
  EXPECT_EQ(inHeight, 0);
  EXPECT_EQ(inWidth, 0);

  EXPECT_EQ(f->GetPinCount(), 2);
}

struct InterfaceCase {
  const char* name;
  const IID* iid;
};

// These are looked up by address because the identifiers are constants defined elsewhere. The name
// is there for SCOPED_TRACE, so that a failure in a loop says which interface it was.
const InterfaceCase kAnswered[] = {
    {"IResize", &IID_IResize},       {"IScaleSettings", &IID_IScaleSettings},
    {"IBaseFilter", &IID_IBaseFilter}, {"IMediaFilter", &IID_IMediaFilter},
    {"IPersist", &IID_IPersist},     {"IAMovieSetup", &IID_IAMovieSetup},
    {"IUnknown", &IID_IUnknown},
};

const InterfaceCase kRefused[] = {
    {"IDispatch", &IID_IDispatch},         {"IPin", &IID_IPin},
    {"IMediaSeeking", &IID_IMediaSeeking}, {"IMediaPosition", &IID_IMediaPosition},
    {"IMemInputPin", &IID_IMemInputPin},   {"IQualityControl", &IID_IQualityControl},
    {"IClassFactory", &IID_IClassFactory}, {"IPersistStream", &IID_IPersistStream},
};

// The pointer the filter's table gives for each answered identifier.
void* ExpectedPointer(CScaleFilter* filter, const IID& iid) {
  // The casts matter: with several base interfaces, each can sit at its own address inside the
  // filter, and the caller compares untyped pointers. IBaseFilter derives from IMediaFilter, which
  // derives from IPersist, so one pointer serves all three and the last line covers them together.
  if (iid == IID_IResize) return static_cast<IResize*>(filter);
  if (iid == IID_IScaleSettings) return static_cast<IScaleSettings*>(filter);
  if (iid == IID_IAMovieSetup) return static_cast<IAMovieSetup*>(filter);
  if (iid == IID_IUnknown) return filter->NonDelegatingUnknown();
  return static_cast<IBaseFilter*>(filter);
}

TEST_F(FilterObject, AnswersItsTableWithOneReferenceAdded) {
  ScaleFilterHarness f;
  IUnknown* identity = f->NonDelegatingUnknown();
  for (const InterfaceCase& c : kAnswered) {
    SCOPED_TRACE(c.name);
    // The count is read anew for each case and compared relatively, so the test does not depend on
    // how many references the harness itself holds.
    const ULONG before = RefCount(identity);
    void* p = nullptr;
    ASSERT_EQ(f->NonDelegatingQueryInterface(*c.iid, &p), S_OK);
    EXPECT_EQ(p, ExpectedPointer(f.Filter(), *c.iid));
    EXPECT_EQ(RefCount(identity), before + 1);
    // A COM interface begins with the three IUnknown methods, so the untyped pointer can be
    // released as an IUnknown whichever interface it stands for.
    static_cast<IUnknown*>(p)->Release();
    EXPECT_EQ(RefCount(identity), before);
  }
}

TEST_F(FilterObject, RefusesEveryOtherInterfaceWithANullPointer) {
  ScaleFilterHarness f;
  IUnknown* identity = f->NonDelegatingUnknown();
  const ULONG before = RefCount(identity);
  for (const InterfaceCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    // The pointer starts non-null, so finding null afterwards proves that the refusal wrote it. It
    // is set again before the second query for the same reason.
    void* p = &p;
    EXPECT_EQ(f->NonDelegatingQueryInterface(*c.iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    p = &p;
    // The same question is put through the identity's own QueryInterface, which must agree with
    // the direct call to the table.
    EXPECT_EQ(identity->QueryInterface(*c.iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(RefCount(identity), before);
}

TEST_F(FilterObject, NullOutPointerGivesEPointerForEveryIdentifier) {
  ScaleFilterHarness f;
  IUnknown* identity = f->NonDelegatingUnknown();
  const ULONG before = RefCount(identity);
  for (const InterfaceCase& c : kAnswered) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f->NonDelegatingQueryInterface(*c.iid, nullptr), E_POINTER);
  }
  for (const InterfaceCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    // A refused identifier with a null out pointer gives E_POINTER and not E_NOINTERFACE, so the
    // pointer check has to come before the lookup.
    EXPECT_EQ(f->NonDelegatingQueryInterface(*c.iid, nullptr), E_POINTER);
  }
  EXPECT_EQ(RefCount(identity), before);
}

TEST_F(FilterObject, EveryInterfaceLeadsBackToOneIdentity) {
  ScaleFilterHarness f;
  IResize* resize = f.Resize();
  IScaleSettings* settings = f.Settings();
  // The two parts must have different addresses, otherwise the equal identities below would prove
  // nothing.
  EXPECT_NE(static_cast<void*>(resize), static_cast<void*>(settings));

  IUnknown* fromResize = nullptr;
  IUnknown* fromSettings = nullptr;
  IUnknown* fromFilter = nullptr;
  ASSERT_EQ(resize->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromResize)), S_OK);
  ASSERT_EQ(settings->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSettings)), S_OK);
  ASSERT_EQ(static_cast<IBaseFilter*>(f.Filter())
                ->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromFilter)),
            S_OK);
  EXPECT_EQ(fromResize, f->NonDelegatingUnknown());
  EXPECT_EQ(fromSettings, fromResize);
  EXPECT_EQ(fromFilter, fromResize);

  // One count for all: a reference taken through one part shows in all.
  const ULONG before = RefCount(fromResize);
  settings->AddRef();
  EXPECT_EQ(RefCount(resize), before + 1);
  settings->Release();
  // Each of the three queries added a reference, and all three are given back before the harness
  // goes out of scope.
  fromResize->Release();
  fromSettings->Release();
  fromFilter->Release();
}

// An outer object that aggregates the filter: it counts its own references
// and hands every interface but IUnknown to the filter.
class Outer final : public IUnknown {
 public:
  // Set by the test after the filter has been created. It must be set before any query for
  // something other than IUnknown, since those are forwarded through it. No reference is counted
  // here.
  IUnknown* inner = nullptr;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count)); }
  // The object lives on the test's stack, so reaching zero deletes nothing.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&count)); }
  // Starts at 1 for the test's own hold, which is why the checks below expect 2 after the first
  // query and 1 at the end.
  volatile LONG count = 1;
};

TEST_F(FilterObject, AggregatedPartsCountOnTheOuterObject) {
  Outer outer;
  HRESULT hr = S_OK;
  CUnknown* object = CScaleFilter::CreateInstance(&outer, &hr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(hr, S_OK);
  outer.inner = object->NonDelegatingUnknown();
  // The new object starts with a count of 0, so this brings it to the 1 that the checks below
  // expect.
  object->NonDelegatingAddRef();  // the outer object's hold on the inner one

  IResize* resize = nullptr;
  // The question goes to the inner table, but the reference it adds is counted on the outer
  // object: outer goes from 1 to 2 while inner stays at 1.
  ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IResize, reinterpret_cast<void**>(&resize)), S_OK);
  EXPECT_EQ(outer.count, 2) << "the reference of the query goes to the outer object";
  EXPECT_EQ(RefCount(outer.inner), 1u);

  resize->AddRef();
  EXPECT_EQ(outer.count, 3);
  EXPECT_EQ(RefCount(outer.inner), 1u);

  // IUnknown through a part is the outer object's.
  IUnknown* identity = nullptr;
  ASSERT_EQ(resize->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  // The part forwarded the query to Outer, which added a reference to itself (3 to 4). This brings
  // it back to 3.
  identity->Release();

  // One release is for the query and one for the explicit AddRef, taking the outer count from 3 to
  // 1.
  resize->Release();
  resize->Release();
  EXPECT_EQ(outer.count, 1);
  // The filter's own identity is still its non-delegating unknown.
  void* own = nullptr;
  // IUnknown is the exception to counting on the outer object: this query raises the inner count
  // from 1 to 2. The two releases then return 1 and 0, and the filter is gone after the second, so
  // neither object nor outer.inner may be used past that point.
  ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IUnknown, &own), S_OK);
  EXPECT_EQ(own, outer.inner);
  EXPECT_EQ(object->NonDelegatingRelease(), 1u);
  EXPECT_EQ(object->NonDelegatingRelease(), 0u);
}

TEST_F(FilterObject, DestructionReleasesTheStoredTypesReference) {
  CountingUnknown unknown;
  CMediaType type = VideoInfoType(MEDIASUBTYPE_RGB24, 640, 480);
  type.pUnk = &unknown;
  // CMediaType releases pUnk when it is destroyed, so the assignment above needs a reference of
  // its own to match.
  unknown.AddRef();  // the test type's own
  {
    // The harness has its own scope so that the filter is destroyed before the last check. The
    // count goes from 1 to 2 when the filter stores its copy, and back to 1 when the scope ends.
    ScaleFilterHarness f;
    ASSERT_EQ(f->put_MediaType(&type), S_OK);
    EXPECT_EQ(unknown.count(), 2);
  }
  EXPECT_EQ(unknown.count(), 1) << "only the test's type still holds pUnk";
}

}  // namespace
}  // namespace corvantis::testing
