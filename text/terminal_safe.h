// Text that came from outside (a device's strings, sysfs names, a list's
// names) made safe to print on one terminal line.
#pragma once
#include <cstdint>
#include <string>

#include "text/output_sink.h"

// Characters that reorder the text around them: the bidirectional marks,
// embeddings, overrides and isolates. Shown escaped, so that a name cannot
// make a line read as something it does not hold.
bool IsBidiControl(uint32_t codePoint);

// text with every character that could act on a terminal or hide what the
// line holds shown as a visible escape: C0 controls and DEL as \x1b, C1
// controls and bidirectional controls as \u202e, each byte that is not part
// of valid UTF-8 as \xNN. Everything else, backslashes included, is kept.
std::string TerminalSafe(const std::string& text);

// The same, written into out: runs of printable ASCII are copied whole and
// only the other bytes are decoded.
void PutTerminalSafe(OutputSink& out, const char* text, size_t size);
inline void PutTerminalSafe(OutputSink& out, const std::string& text) { PutTerminalSafe(out, text.data(), text.size()); }
