/*
 * Turns a block of LF-separated entries into paths of forum files that can be opened, and builds
 * such a block from a single forum name. ParseDropList splits the block, then ResolveDropEntry
 * takes one entry at a time, completes a forum name to a path and tries the file. OpenForumBlock
 * writes the layout ParseDropList reads, so header size, TAB mark and closing NUL must change in
 * both together.
 */
#include "browser/core/navigation_open.h"

#include "browser/core/ui_sink.h"
#include "platform/dosfs.h"

#include <algorithm>

namespace browser {

namespace {

constexpr int kForumNotFoundId = 12;

} // namespace

std::vector<DropEntry> ParseDropList(const char* block, std::size_t size) {
    std::vector<DropEntry> entries;
    // Also keeps the unsigned subtraction below from wrapping on a block shorter than its header.
    if (block == nullptr || size <= kDropListHeaderBytes) {
        return entries;
    }
    std::string_view list(block + kDropListHeaderBytes, size - kDropListHeaderBytes);
    list = list.substr(0, list.find('\0'));
    while (!list.empty()) {
        std::size_t lineFeed = list.find('\n');
        std::string_view entry = list.substr(0, lineFeed);
        // An entry without a closing LF is the last one; the emptied list ends the loop.
        list = lineFeed == std::string_view::npos ? std::string_view() : list.substr(lineFeed + 1);
        if (entry.empty()) {
            continue;
        }
        DropEntry parsed;
        parsed.isForum = entry.front() == '\t';
        parsed.text = std::string(parsed.isForum ? entry.substr(1) : entry);
        // A lone TAB leaves no name and is dropped.
        if (!parsed.text.empty()) {
            entries.push_back(std::move(parsed));
        }
    }
    return entries;
}

std::string ForumPathFromName(std::string_view foraServerPath, std::string_view name) {
    // "\" + name + ".FOR" after the path part; a name too long for any path
    // part is cut as well.
    const std::size_t fixed = 1 + kForumExtension.size();
    name = name.substr(0, kMaxForumPath - fixed);
    // The name has at most 250 characters by now, so this cannot go below 0. A name of 8 leaves
    // 242 for the path part: 242 + 1 + 8 + 4 = 255.
    const std::size_t room = kMaxForumPath - fixed - name.size();
    std::string path(foraServerPath.substr(0, room));
    path += '\\';
    path.append(name);
    path.append(kForumExtension);
    return path;
}

std::optional<std::string> ResolveDropEntry(const DropEntry& entry, std::string_view foraServerPath,
                                            UiSink& ui) {
    std::string path = entry.isForum ? ForumPathFromName(foraServerPath, entry.text) : entry.text;
    platform::OpenMode mode;
    mode.access = platform::OpenAccess::Read;
    mode.share = platform::ShareMode::DenyNone;
    platform::File file;
    // The file is opened only to learn whether it can be read; the caller gets the path, not the
    // handle.
    if (platform::OpenFile(path, mode, file) != platform::kOk) {
        ui.ShowStringMessage(kForumNotFoundId, path.c_str());
        return std::nullopt;
    }
    return path;
}

std::vector<char> OpenForumBlock(std::string_view name) {
    std::vector<char> block(kDropListHeaderBytes, '\0');
    block.push_back('\t');
    // The name must hold no LF or NUL, since ParseDropList would split or end the entry there.
    block.insert(block.end(), name.begin(), name.end());
    block.push_back('\0');
    return block;
}

} // namespace browser
