#include "browser/core/subjects.h"

#include "browser/core/findline.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "platform/codepage.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace browser {

namespace {

constexpr std::uint32_t kHandleFieldMask = 0xFFFF;
constexpr int kHandleLineShift = 16;

std::string_view subjectOf(std::string_view line, int column) {
    std::string_view subject = line.substr(static_cast<std::size_t>(column) + kSubjectTag.size());
    std::size_t start = subject.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : subject.substr(start);
}

} // namespace

std::vector<SubjectItem> BuildSubjectList(const BrowserWindowData& window, bool sorted) {
    std::vector<SubjectItem> items;
    if (window.LinesShown == 0) {
        return items;
    }
    // Items by their upper-case text, so that a subject is matched against
    // the list in one look-up however long the list is.
    const int codePage = platform::ProcessCodePage();
    std::unordered_map<std::string, std::size_t> itemOfText;
    std::string key;
    for (int from = window.FirstLine; window.StopSem.load() == 0;) {
        int column = -1;
        int hit = FindLine(window, kSubjectTag, true, false, from, column);
        if (hit < 0) {
            break;
        }
        std::string_view subject = subjectOf(LineText(window, hit), column);
        key.assign(subject);
        platform::ToUpperInPlace(key, codePage);
        auto found = itemOfText.find(key);
        if (found == itemOfText.end()) {
            itemOfText.emplace(key, items.size());
            items.push_back(SubjectItem{std::string(subject), 1, hit});
        } else {
            items[found->second].count += 1;
        }
        from = hit + 1;
    }
    // No two items are equal letter case aside, so sorting at the end gives
    // the order that inserting each item in its sorted place gives.
    if (sorted) {
        std::sort(items.begin(), items.end(), [](const SubjectItem& a, const SubjectItem& b) {
            return platform::CompareIgnoringCase(a.text, b.text) < 0;
        });
    }
    return items;
}

std::uint32_t SubjectItemHandle(const SubjectItem& item) {
    return (static_cast<std::uint32_t>(item.firstLine) << kHandleLineShift) |
           (static_cast<std::uint32_t>(item.count) & kHandleFieldMask);
}

int SubjectHandleCount(std::uint32_t handle) {
    return static_cast<int>(handle & kHandleFieldMask);
}

int SubjectHandleFirstLine(std::uint32_t handle) {
    return static_cast<int>((handle >> kHandleLineShift) & kHandleFieldMask);
}

int SubjectToSelect(const BrowserWindowData& window, const std::vector<SubjectItem>& items) {
    if (items.empty()) {
        return -1;
    }
    std::string subject;
    std::string label;
    if (AppendSubjectAndLabel(window, subject, label, kMaxSubjectSelectLength) == 1 &&
        !subject.empty()) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (FindInText(items[i].text, subject, false) >= 0) {
                return static_cast<int>(i);
            }
        }
    }
    return 0;
}

} // namespace browser
