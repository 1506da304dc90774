#pragma once
// Following a "Ref:" line of the current append to the append it names, and
// the per-window stack of positions to return to.

#include "browser/core/window_data.h"

#include <string_view>

namespace browser {

inline constexpr std::string_view kReferenceNotRecognised =
    "Couldn't recognize the reference. Sorry.";
inline constexpr std::string_view kReferenceBadFormat = "Couldn't recognize the reference. Sorry!";
inline constexpr std::string_view kReferenceGuess =
    "Unexpected reference format; trying an educated guess...";
inline constexpr std::string_view kReferenceNotFound = "Couldn't find the reference. Sorry!";
inline constexpr std::string_view kBackWhereYouWere = "You're back where you were !";

constexpr int kMinimumReferenceWords = 5;

// Pushes a line on the return stack, which grows by 20 entries whenever it
// is full ("Not Enough Memory!" and an emptied stack when it cannot).
void PushReturn(BrowserWindowData& window, int line);

// The last line pushed, or -1 when the stack is empty.
int PopReturn(BrowserWindowData& window);

// The header line of the append the current append refers to, or -1 (with
// the reason in the message line).
int FollowReference(BrowserWindowData& window);

// UM_FOLLOWREF: returnToLast false follows the reference of the current
// append and remembers where the view was; true goes back to the last
// remembered position.  Returns the new TopLine, or -1 when the view did not
// move.
int FollowRefMessage(BrowserWindowData& window, bool returnToLast);

} // namespace browser
