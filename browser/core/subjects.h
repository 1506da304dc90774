#pragma once
// The subject list of a forum: every distinct subject (letter case aside)
// with the number of lines that carry it and the first of them.  The
// analysis worker builds it in one forward pass over the lines (see
// line_scan.h); the subject list dialog shows it.

#include "browser/core/window_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace browser {

inline constexpr int kMaxSubjectSelectLength = 99;

struct SubjectItem {
    std::string text;  // the subject as its first line has it
    int count = 0;     // lines that carry it
    int firstLine = 0; // the first of them
};

// Builds the list from FirstLine on: in file order of first appearance, or
// sorted ascending (letter case aside) when sorted is set.  The build ends
// early, with what it has found so far, when the window's StopSem is set.
std::vector<SubjectItem> BuildSubjectList(const BrowserWindowData& window, bool sorted);

// The list item handle of an item: its count in the low 16 bits and its
// first line in the high 16 bits.
std::uint32_t SubjectItemHandle(const SubjectItem& item);
int SubjectHandleCount(std::uint32_t handle);
int SubjectHandleFirstLine(std::uint32_t handle);

// The item to select when the list is shown: the first whose text contains
// the current append's subject (letter case aside) in one-append view, else 0;
// -1 for an empty list.
int SubjectToSelect(const BrowserWindowData& window, const std::vector<SubjectItem>& items);

} // namespace browser
