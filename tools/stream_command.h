// Video through the graph: a folder of numbered frames or a raw stream on
// standard input in, a folder or a raw stream on standard output out.
#pragma once
#include <string>

#include "tools/options.h"

namespace corvantis::host {

// "-" names a raw stream; a path that is an existing folder, or one ending
// in a slash, names a folder of frames.
bool IsStreamPath(const std::wstring& path);

// Whether the path names an existing folder.
bool IsFolderPath(const std::wstring& path);

int RunStream(const HostOptions& options);

}  // namespace corvantis::host
