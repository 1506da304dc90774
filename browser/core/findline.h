#pragma once
// The line search every navigation uses.

#include "browser/core/window_data.h"

#include <string_view>

namespace browser {

// Searches text in the lines of the window, forward up to LineCount - 1 or
// backward down to FirstLine, starting at startLine and, in that first line,
// at character column + 1 (callers pass -1 to search whole lines).  Returns
// the line and sets column to the match position in it, or returns -1.  A
// case-insensitive search folds letters by the process code page and compares
// whole lines, however long.  A search that starts outside the loaded lines
// in its own direction (backward below FirstLine, forward past the last line)
// finds nothing; an empty text finds nothing.
int FindLine(const BrowserWindowData& window, std::string_view text, bool caseSensitive,
             bool backward, int startLine, int& column);

// The same search over one piece of text: the first position at or after
// from where text occurs, or -1.
int FindInText(std::string_view haystack, std::string_view text, bool caseSensitive, int from = 0);

} // namespace browser
