// What the user typed or named (a path, an argument), as text for a message.
#pragma once
#include <string>

namespace corvantis::host {

// The text in UTF-8, so that a message names the user's own path, with every
// character that would act on a terminal instead of showing escaped: C0
// controls and DEL as \xNN, C1 controls, bidirectional overrides and
// isolates and unpaired surrogates as \uNNNN.
std::string MessageText(const std::wstring& text);

}  // namespace corvantis::host
