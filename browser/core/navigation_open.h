#pragma once
// Opening fora handed over by other windows and programs: the drop list
// (entries separated by LF; a TAB entry is a forum name, any other entry a
// file path) and the forum-by-name request that becomes a drop list.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

class UiSink;

inline constexpr std::size_t kDropListHeaderBytes = 8; // ignored by the receiver
inline constexpr std::size_t kMaxForumPath = 255;
inline constexpr std::string_view kForumExtension = ".FOR";

struct DropEntry {
    std::string text;     // forum name (without its TAB) or file path
    bool isForum = false; // a TAB entry: opens in one-append view
};

// The entries of a drop-list block of size bytes: 8 ignored bytes, then the
// entries up to the first NUL (or the end of the block).  Empty entries are
// left out.
std::vector<DropEntry> ParseDropList(const char* block, std::size_t size);

// The forum file of a bare forum name: the fora server path, "\", the name
// and ".FOR", the path part cut so that the whole stays within 255
// characters.
std::string ForumPathFromName(std::string_view foraServerPath, std::string_view name);

// The path to load for one entry, or nothing when that file cannot be opened
// for reading ("Couldn't find the forum file ..." with the path, string 12).
std::optional<std::string> ResolveDropEntry(const DropEntry& entry, std::string_view foraServerPath,
                                            UiSink& ui);

// The drop-list block that opens a forum by name: 8 zero bytes, a TAB, the
// name and a NUL.
std::vector<char> OpenForumBlock(std::string_view name);

} // namespace browser
