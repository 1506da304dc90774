#pragma once
// The process-wide bookmark ring: the last 20 marked places, shared by all
// browse windows.  Every reader call empties it, on the window thread or on
// the analysis worker, so every access is locked.

#include <array>
#include <mutex>
#include <string>

namespace browser {

inline constexpr int kBookmarkCount = 20;
inline constexpr int kBookmarkSize = 50; // 49 characters and a NUL

class BookmarkRing {
public:
    // Empties the ring: count 0, wrapped flag 0.
    void Clear();
    // Writes text (cut to 49 characters) at the count and advances it,
    // wrapping after the 20th entry.
    void Add(const std::string& text);
    // Entries in use: count, or all 20 once the ring has wrapped.
    int Size() const;
    int Count() const;
    bool Wrapped() const;
    // Entry i of the table (0 to 19), "" when unused.
    std::string Entry(int index) const;

private:
    mutable std::mutex lock_;
    std::array<std::array<char, kBookmarkSize>, kBookmarkCount> entries_{};
    int count_ = 0;
    bool wrapped_ = false;
};

// The one ring of the process.
BookmarkRing& ProcessBookmarkRing();

} // namespace browser
