/*
 * Resolves the reference in the append on view to the header line it names, and keeps a stack of
 * lines for the way back. FollowRefMessage is the entry point: forward, it has FollowReference
 * find the header and moves there with GotoAppend; back, it pops a line and moves the same way.
 * FollowReference first finds a reference text inside the current append, then searches upwards
 * for a header holding that text. Position, append bounds and stack all live in BrowserWindowData.
 */
#include "browser/core/references.h"

#include "browser/core/findline.h"
#include "browser/core/navigation.h"
#include "browser/core/reader.h"
#include "browser/core/ui_sink.h"

#include <cstring>
#include <new>
#include <string>

namespace browser {

namespace {

constexpr std::string_view kRefTag = "Ref:";
constexpr std::string_view kAppendWord = "Append";
constexpr std::string_view kAt = " at ";
constexpr std::string_view kGuessText = "Append at ";
constexpr int kNotEnoughMemoryId = 1;

// Counts runs of non-space characters, so repeated spaces add nothing. "Ref: Append at X Y" gives
// 5, the least that FollowReference accepts.
int countWords(std::string_view line) {
    int words = 0;
    bool inWord = false;
    for (char c : line) {
        bool blank = c == ' ';
        if (!blank && !inWord) {
            ++words;
        }
        inWord = !blank;
    }
    return words;
}

bool beginsWith(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The lines of the current append: [start, end).
void currentAppend(const BrowserWindowData& window, int& start, int& end) {
    if (window.OneAppend) {
        start = window.AppStart;
        end = window.AppEnd;
        return;
    }
    // The append begins at the top line, which may be its header: its end is
    // the next header after it.
    start = window.TopLine;
    int column = -1;
    int next = FindLine(window, window.AppendedAtPrefix, true, false, window.TopLine + 1, column);
    // Without a later header this is the last append, and it runs to LineCount, one past the last
    // line.
    end = next < 0 ? window.LineCount : next;
}

} // namespace

// Stores first and grows afterwards: on entry RefDepth must be below RefStackSize, and the growth
// at the end restores that for the next push. If growing fails, the depth goes back to 0, which
// drops the line just pushed as well but leaves room for the next one.
void PushReturn(BrowserWindowData& window, int line) {
    if (static_cast<int>(window.RefStack.size()) < window.RefStackSize) {
        window.RefStack.resize(static_cast<std::size_t>(window.RefStackSize));
    }
    window.RefStack[static_cast<std::size_t>(window.RefDepth)] = static_cast<int16_t>(line);
    window.RefDepth += 1;
    if (window.RefDepth >= window.RefStackSize) {
        try {
            window.RefStack.resize(static_cast<std::size_t>(window.RefStackSize + kRefStackGrowth));
            // Raised only after the resize has succeeded, so the recorded size does not run ahead
            // of the vector when memory is short.
            window.RefStackSize += kRefStackGrowth;
        } catch (const std::bad_alloc&) {
            UiOf(window).ShowStringMessage(kNotEnoughMemoryId, nullptr);
            window.RefDepth = 0;
        }
    }
}

int PopReturn(BrowserWindowData& window) {
    if (window.RefDepth <= 0) {
        return -1;
    }
    window.RefDepth -= 1;
    return window.RefStack[static_cast<std::size_t>(window.RefDepth)];
}

int FollowReference(BrowserWindowData& window) {
    // 1. The current append.
    int start = 0;
    int end = 0;
    currentAppend(window, start, end);
    int refLine = start;
    std::size_t appendAt = std::string_view::npos;
    std::string_view line;

    for (;;) {
        // 2. The next "Ref:" line of the append, in any letter case.
        int column = -1;
        // Starting below refLine leaves out the append's first line on the first pass and, after a
        // continue, moves on from the rejected "Ref:" line. The search is not bounded by the
        // append, so a hit at or past end belongs to a later one.
        int hit = FindLine(window, kRefTag, false, false, refLine + 1, column);
        if (hit >= 0 && hit < end) {
            refLine = hit;
            line = LineText(window, refLine);
        } else {
            // 3. No reference line: an "Append at " anywhere in the append.
            column = -1;
            // Starts again from the top of the append, because refLine may already have moved past
            // "Ref:" lines that lack the word. This path sets appendAt itself, so step 5 is
            // skipped.
            hit = FindLine(window, kGuessText, true, false, start + 1, column);
            if (hit < 0 || hit >= end) {
                ShowMessage(window, kReferenceNotRecognised);
                return -1;
            }
            ShowMessage(window, kReferenceGuess);
            refLine = hit;
            line = LineText(window, refLine);
            appendAt = line.find(kAppendWord);
            if (appendAt == std::string_view::npos) {
                return -1;
            }
        }

        // 4.
        if (countWords(line) < kMinimumReferenceWords) {
            ShowMessage(window, kReferenceNotRecognised);
            return -1;
        }

        // 5. "Append" after "Ref:"; without it, the next "Ref:" line.
        if (appendAt == std::string_view::npos) {
            // The search begins just behind the tag: in "Ref: Append at X Y" with column 0 it
            // starts at 4 and finds the word at 5.
            appendAt = line.find(kAppendWord, static_cast<std::size_t>(column) + kRefTag.size());
            if (appendAt == std::string_view::npos) {
                continue;
            }
        }
        break;
    }

    // 6. The reference text: after "Append at ", or after the second " at ".
    std::size_t textAt = appendAt + kAppendWord.size();
    // In "Ref: Append at X Y" textAt is 5 + 6 = 11, " at " stands there, and the text "X Y" begins
    // at 15. "Ref: Append N at P at X" has something else at that place, so the text starts after
    // the second " at ".
    if (line.substr(textAt, kAt.size()) == kAt) {
        textAt += kAt.size();
    } else {
        std::size_t first = line.find(kAt, textAt);
        std::size_t second =
            first == std::string_view::npos ? first : line.find(kAt, first + kAt.size());
        if (second == std::string_view::npos) {
            ShowMessage(window, kReferenceBadFormat);
            return -1;
        }
        textAt = second + kAt.size();
    }
    std::string text(line.substr(textAt));

    // 7. The nearest header above that holds the reference text.
    for (int from = refLine - 1;;) {
        int column = -1;
        int hit = FindLine(window, text, true, true, from, column);
        if (hit < 0) {
            ShowMessage(window, kReferenceNotFound);
            return -1;
        }
        // The text can also stand in a body line, such as another "Ref:" line naming the same
        // append. Only a line that starts with AppendedAtPrefix is accepted; otherwise the search
        // goes on above the hit.
        if (beginsWith(LineText(window, hit), window.AppendedAtPrefix)) {
            return hit;
        }
        from = hit - 1;
    }
}

int FollowRefMessage(BrowserWindowData& window, bool returnToLast) {
    if (!returnToLast) {
        // Taken before TopLine changes, but pushed only once GotoAppend has succeeded, so a failed
        // follow adds nothing to the return stack.
        int remembered = window.OneAppend ? window.AppStart : window.TopLine;
        int header = FollowReference(window);
        if (header == -1) {
            return -1;
        }
        window.TopLine = header + 1;
        int top = GotoAppend(window, true, false);
        if (top == -1) {
            return -1;
        }
        PushReturn(window, remembered);
        return top;
    }
    int back = PopReturn(window);
    if (back > 0) {
        window.TopLine = back + 1;
        return GotoAppend(window, true, false);
    }
    ShowMessage(window, kBackWhereYouWere);
    return -1;
}

} // namespace browser
