#pragma once
// The host's conference fora: a directory of ordinary forum files, one per
// forum, named NAME.EXT (the extension gives the forum type).  The host posts
// appends into them, describes each in one state line and cuts deltas.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

struct ForumFile {
    std::string path;     // host path of the forum file
    std::string name;     // forum name, upper case
    std::string typeWord; // FORUM, CFORUM, ANSWERS ...
};

struct ForumDelta {
    bool whole = true; // the whole forum, not only new appends
    std::string text;  // the delta as host records (LF-ended lines)
};

class HostFora {
public:
    explicit HostFora(std::string directory);

    // Every forum, in name order.
    std::vector<ForumFile> List() const;
    bool Find(std::string_view name, ForumFile& forum) const;

    // The forum's line of LASTAPPD NOW: name (8), type word (7), then from
    // the 17th character on the status column: date and time of the last
    // append and the forum's size.  Words 3 and 5 (date and size) change
    // with every append.  A forum without appends shows "--".
    std::string StateLine(const ForumFile& forum) const;

    // Appends `body` as a new append; `modificationWords` ("12:34:56 on
    // 92/09/15 MODIFY") make it the modified copy of the append of that time.
    // `poster` ("USER1 at QZHOST") follows the time in the header line.
    bool Post(const ForumFile& forum, const std::vector<std::string>& body,
              std::string_view modificationWords, std::time_t now,
              std::string_view poster = {}) const;

    // What the holder of `forumLine` lacks: the appends after the size that
    // line records, or the whole forum when the status column asks for it
    // or the recorded state does not fit the forum any more.
    ForumDelta Delta(const ForumFile& forum, std::string_view forumLine) const;

    // Header time and date layout: "HH:MM:SS on YY/MM/DD".
    static std::string TimeAndDate(std::time_t when);

private:
    std::string directory_;
};

} // namespace hostsim
