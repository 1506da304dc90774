#pragma once
// The reading position of a forum: which append was on screen when the forum
// left a one-append window, with the facts about the file needed later to
// tell what changed.  Kept in the browser's profile file, one application per
// forum (the forum path in upper case, cut to 49 characters).

#include "browser/core/window_data.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace browser {

constexpr int kApplicationNameLength = 49;
constexpr int kDateTextLength = 20;     // time and date after a prefix and one blank
constexpr int kPositionPathLength = 79; // Path of a position saved from a window

// Reads the stored position of the forum with this upper-case path into
// record.  Returns 1 when read, 0 when the forum is not registered or there
// is no profile file.
int ReadPosition(std::string_view name, ReadingPosition& record);

// Saves the reading position of the forum loaded in the window (only in
// one-append view, with lines shown and a profile file open, and not when
// the read was stopped before the end of the file).  A forum not yet
// registered is registered only when the user agrees.
void SavePosition(BrowserWindowData& window);

// The date text of a header or modification line: up to 20 characters after
// the first occurrence of prefix and one blank; "" when the line does not
// contain prefix or ends there.
std::string DateTextAfter(const char* line, const char* prefix);

// Converts a header's date text ("hh:mm:ss on yy/mm/dd") to the 12-digit
// stamp: the year relative to 1980 and the seconds halved.  Characters past
// the end of a short text count as "0".
std::string StampFromDateText(std::string_view dateText);

// The byte offset in the file of a loaded line.
int32_t LineFileOffset(const BrowserWindowData& window, int line);

// The application name of a forum path: upper case, at most 49 characters.
std::string ApplicationName(std::string_view path);

} // namespace browser
