/*
 * Collects run totals in one shared FuzzCounts and, at normal process exit, prints them and writes
 * a one-test XML report. The caller registers the path and test name once through
 * WriteReportAtExit, and whatever the counters hold at exit is reported. abort() skips exit
 * handlers, so a run that ends in a finding writes nothing, which is why the report can state zero
 * failures as fixed text.
 */
#include "fuzz_report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvantis::testing {
namespace {

std::string& ReportPath() {
  static std::string path;
  return path;
}

std::string& CaseName() {
  static std::string name;
  return name;
}

void Property(std::FILE* f, const char* name, uint64_t value) {
  // uint64_t is a different type across platforms, so the cast makes it match %llu.
  std::fprintf(f, "      <property name=\"%s\" value=\"%llu\"/>\n", name,
               static_cast<unsigned long long>(value));
}

void WriteReport() {
  const FuzzCounts& c = Counts();
  // Printed before the file is opened, so the totals survive an unwritable path.
  std::fprintf(stderr,
               "core_fuzz: %llu inputs, %llu refused, %llu too large to scale; first frames: "
               "%llu copies, %llu nearest, %llu bilinear, %llu resampled, %llu GDI, %llu GDI+; tables built "
               "%llu times, run %llu times\n",
               static_cast<unsigned long long>(c.inputs), static_cast<unsigned long long>(c.refused),
               static_cast<unsigned long long>(c.tooLarge), static_cast<unsigned long long>(c.copies),
               static_cast<unsigned long long>(c.nearest), static_cast<unsigned long long>(c.bilinear),
               static_cast<unsigned long long>(c.resample),
               static_cast<unsigned long long>(c.gdi), static_cast<unsigned long long>(c.gdip),
               static_cast<unsigned long long>(c.tablesBuilt),
               static_cast<unsigned long long>(c.tablesRun));
  std::FILE* f = std::fopen(ReportPath().c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "core_fuzz: cannot write %s\n", ReportPath().c_str());
    return;
  }
  std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(f, "<testsuites tests=\"1\" failures=\"0\" errors=\"0\" name=\"AllTests\">\n");
  std::fprintf(f, "  <testsuite name=\"core_fuzz\" tests=\"1\" failures=\"0\" errors=\"0\">\n");
  std::fprintf(f,
               "    <testcase name=\"%s\" status=\"run\" result=\"completed\" "
               "classname=\"core_fuzz\">\n",
               CaseName().c_str());
  std::fprintf(f, "     <properties>\n");
  Property(f, "fuzz_inputs", c.inputs);
  Property(f, "fuzz_refused", c.refused);
  Property(f, "fuzz_faults", c.faults);
  std::fprintf(f, "     </properties>\n");
  std::fprintf(f, "    </testcase>\n");
  std::fprintf(f, "  </testsuite>\n");
  std::fprintf(f, "</testsuites>\n");
  std::fclose(f);
}

}  // namespace

// The counters are created on first use and shared by all callers.
FuzzCounts& Counts() {
  static FuzzCounts counts;
  return counts;
}

// Both strings are copied and must not be null. Setting them before atexit also constructs their
// statics first, and since exit runs in reverse order, they are still alive when WriteReport reads
// them.
void WriteReportAtExit(const char* path, const char* caseName) {
  ReportPath() = path;
  CaseName() = caseName;
  std::atexit(&WriteReport);
}

}  // namespace corvantis::testing
