#include "browser/core/subjects.h"

#include "browser/core/findline.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "platform/codepage.h"

#include <algorithm>
#include <string_view>

namespace browser {

namespace {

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
    for (int from = window.FirstLine;;) {
        int column = -1;
        int hit = FindLine(window, kSubjectTag, true, false, from, column);
        if (hit < 0) {
            break;
        }
        std::string_view subject = subjectOf(LineText(window, hit), column);
        auto same = std::find_if(items.begin(), items.end(), [&](const SubjectItem& item) {
            return platform::CompareIgnoringCase(item.text, subject) == 0;
        });
        if (same != items.end()) {
            same->count += 1;
        } else {
            SubjectItem item{std::string(subject), 1, hit};
            auto at = items.end();
            if (sorted) {
                at = std::upper_bound(items.begin(), items.end(), item,
                                      [](const SubjectItem& a, const SubjectItem& b) {
                                          return platform::CompareIgnoringCase(a.text, b.text) < 0;
                                      });
            }
            items.insert(at, std::move(item));
        }
        from = hit + 1;
    }
    return items;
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
