// The platform's DirectShow declarations, in the order they build on each
// other: interfaces, identifiers, result codes, event codes, video formats.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <evcode.h>
#include <amvideo.h>
