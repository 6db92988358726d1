// `demo SHEET.png`: the generated test picture through the real graph with
// every method under every flag, one labelled contact sheet and a table of
// milliseconds per frame.
#pragma once
#include "tools/options.h"

namespace corvantis::host {

int RunDemo(const HostOptions& options);

}  // namespace corvantis::host
