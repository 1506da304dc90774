/*
 * Keeps short texts in a fixed table of zero-filled slots, overwriting the oldest after a wrap;
 * the public methods each take the non-recursive lock, so none may call another while holding it.
 */
#include "browser/core/bookmark_ring.h"

#include <algorithm>
#include <cstring>

namespace browser {

void BookmarkRing::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    count_ = 0;
    wrapped_ = false;
    for (auto& entry : entries_) {
        entry.fill('\0');
    }
}

void BookmarkRing::Add(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    // Between calls count_ stays within 0 to 19: a write at 19 resets it to 0 and sets wrapped_.
    auto& entry = entries_[count_];
    // Zeroing first removes the tail of a longer old text and leaves the closing NUL that Entry
    // relies on.
    entry.fill('\0');
    std::memcpy(entry.data(), text.data(), std::min<std::size_t>(text.size(), kBookmarkSize - 1));
    count_ += 1;
    if (count_ == kBookmarkCount) {
        count_ = 0;
        wrapped_ = true;
    }
}

int BookmarkRing::Size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return wrapped_ ? kBookmarkCount : count_;
}

int BookmarkRing::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}

bool BookmarkRing::Wrapped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return wrapped_;
}

std::string BookmarkRing::Entry(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= kBookmarkCount) {
        return {};
    }
    return std::string(entries_[index].data());
}

BookmarkRing& ProcessBookmarkRing() {
    static BookmarkRing ring;
    return ring;
}

} // namespace browser
