#include "browser/core/subjects.h"

#include "browser/core/findline.h"
#include "browser/core/line_scan.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "platform/codepage.h"

#include <algorithm>
#include <functional>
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

// Hashes a text by its view, so that a line's subject is looked up in place.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// The items by the texts seen so far and by their upper-case text.  Most
// lines repeat a text exactly, found at once in the first map; only a text
// not seen before is folded, once, and matched in the second.
class SubjectCounter {
public:
    explicit SubjectCounter(int codePage) : codePage_(codePage) {}

    void Add(std::string_view subject, int line) {
        auto seen = itemOfSeenText_.find(subject);
        if (seen != itemOfSeenText_.end()) {
            items_[seen->second].count += 1;
            return;
        }
        std::string folded(subject);
        platform::ToUpperInPlace(folded, codePage_);
        auto found = itemOfFoldedText_.find(folded);
        std::size_t item = items_.size();
        if (found == itemOfFoldedText_.end()) {
            itemOfFoldedText_.emplace(std::move(folded), item);
            items_.push_back(SubjectItem{std::string(subject), 1, line});
        } else {
            item = found->second;
            items_[item].count += 1;
        }
        itemOfSeenText_.emplace(std::string(subject), item);
    }

    std::vector<SubjectItem> Take() { return std::move(items_); }

private:
    int codePage_;
    std::vector<SubjectItem> items_;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> itemOfSeenText_;
    std::unordered_map<std::string, std::size_t> itemOfFoldedText_;
};

} // namespace

std::vector<SubjectItem> BuildSubjectList(const BrowserWindowData& window, bool sorted) {
    if (window.LinesShown == 0) {
        return {};
    }
    SubjectCounter counter(platform::ProcessCodePage());
    ForEachLineHolding(window, kSubjectTag, window.FirstLine, [&](int hit, int column) {
        if (window.StopSem.load() != 0) {
            return false;
        }
        counter.Add(subjectOf(LineText(window, hit), column), hit);
        return true;
    });
    std::vector<SubjectItem> items = counter.Take();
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
