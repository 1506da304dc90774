#pragma once
// One forward pass over a window's lines for every line that holds a text:
// what a series of case-sensitive FindLine searches finds, each starting on
// the line after the last hit, done as one scan of the text in place.

#include "browser/core/window_data.h"

#include <functional>
#include <string_view>

namespace browser {

// The first place of text (not empty) lying wholly in [begin, end), or
// nullptr; case-sensitive.
const char* FindExactIn(const char* begin, const char* end, std::string_view text);

// Every line from startLine on that holds text (case-sensitive), in order:
// visit(line, column) for each, column the text's first place in the line,
// until visit returns false.  Once the reader is done with the forum the
// text is scanned segment by segment; while it may still work on the
// window, line by line.
void ForEachLineHolding(const BrowserWindowData& window, std::string_view text, int startLine,
                        const std::function<bool(int line, int column)>& visit);

} // namespace browser
