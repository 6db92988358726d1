// The one class this module serves, and what registration tells the filter
// mapper about it.
#include "filter/scale_filter.h"
#include "framework/platform.h"
#include "module/setup_records.h"

namespace corvantis {
namespace {

const AMOVIESETUP_MEDIATYPE kPinTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL},  // any video subtype
};

wchar_t kInputPinName[] = L"Input";
wchar_t kOutputPinName[] = L"Output";

const AMOVIESETUP_PIN kPins[] = {
    {kInputPinName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes},
    {kOutputPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes},
};

const AMOVIESETUP_FILTER kFilter = {&CLSID_Corvantis, L"Corvantis", MERIT_DO_NOT_USE, 2, kPins};

}  // namespace

const CFactoryTemplate g_Templates[] = {
    {L"Corvantis", &CLSID_Corvantis, CScaleFilter::CreateInstance, nullptr, &kFilter},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

}  // namespace corvantis
