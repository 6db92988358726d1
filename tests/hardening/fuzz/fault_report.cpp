/*
 * Leaves one line on standard error when the process faults, naming the seed and case that led
 * there. The fuzz fills the shared record through CurrentWhere and DescribeCase before each case,
 * and ReportFault reads it from inside the exception handler. InstallFaultReport must run before
 * the first case for a fault to be reported.
 */
#include "tests/hardening/fuzz/fault_report.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace corvantis::testing {
namespace {

FuzzWhere where;
volatile LONG reported = 0;

bool IsFatal(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
      return true;
    default:
      return false;
  }
}

LONG CALLBACK ReportFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  // IsFatal is asked first so that a harmless exception does not use up the single report. The
  // exchange lets the first fault through and silences later ones, including a fault on another
  // thread.
  if (!IsFatal(record->ExceptionCode) || InterlockedExchange(&reported, 1)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  char line[640];
  // For an access violation the second parameter is the data address that was touched; 0 stands in
  // when the record has fewer than two.
  const unsigned long target =
      record->NumberParameters >= 2 ? static_cast<unsigned long>(record->ExceptionInformation[1]) : 0;
  const int length = std::snprintf(
      line, sizeof line,
      "\nhardening_fuzz: FAULT 0x%08lx at 0x%08lx (data 0x%08lx): seed %u, iteration %lu, %s: %s\n"
      "hardening_fuzz: rerun with CORVANTIS_SEED=%u\n",
      static_cast<unsigned long>(record->ExceptionCode),
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record->ExceptionAddress)), target,
      where.seed, where.iteration, where.action, where.detail, where.seed);
  DWORD written = 0;
  if (length > 0) {
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  }
  // The process dies of the fault; the run has no report and so fails.
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

FuzzWhere& CurrentWhere() { return where; }

void DescribeCase(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Text beyond 319 characters is cut, and the result stays terminated.
  std::vsnprintf(where.detail, sizeof where.detail, format, args);
  va_end(args);
}

void InstallFaultReport() {
  // The static local registers the handler on the first call alone, however often this runs. The
  // argument 1 puts it ahead of the handlers already registered.
  static const PVOID handler = AddVectoredExceptionHandler(1, ReportFault);
  (void)handler;
}

}  // namespace corvantis::testing
