// `resize IN OUT`: pictures through the graph, written as BMP or PNG.
#pragma once
#include "tools/options.h"
#include "tools/resize_graph.h"

namespace corvantis::host {

// Returns the process exit code; problems are reported on stderr in one line.
int RunResize(const HostOptions& options);

FilterSettings SettingsFromOptions(const HostOptions& options);

// Whether the chosen method carries the fourth byte of a 32-bit frame
// through, so that a picture's alpha can be written out again. Otherwise an
// output picture is written opaque: that byte is padding to the methods.
bool KeepsFourthByte(const HostOptions& options);

// Prints "<program>: <message>" on stderr, named as the user called us.
void ReportError(const std::string& message);

}  // namespace corvantis::host
