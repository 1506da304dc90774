/*
 * Finds forum files on disk, appends to them and works out which part of a forum the holder of an
 * older copy lacks. List scans the directories anew on each call and Find picks from its result;
 * the ForumFile found is then handed to StateLine, Post or Delta, which read the file again by its
 * path. The header line Post writes is what StateLine and Delta search for, and Delta takes its
 * size from the fifth word of a line laid out as StateLine prints it, so these formats must change
 * together.
 */
#include "standins/hostsim/host_fora.h"

#include "standins/hostsim/host_disk.h"
#include "standins/hostsim/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace hostsim {
namespace {

struct TypeByExtension {
    const char* extension;
    const char* typeWord;
};
constexpr std::array<TypeByExtension, 7> kTypes{{{"FOR", "FORUM"},
                                                 {"CFO", "CFORUM"},
                                                 {"ANS", "ANSWERS"},
                                                 {"PRO", "PROCS"},
                                                 {"SUM", "SUMMARY"},
                                                 {"USE", "USENET"},
                                                 {"NEW", "NEWS"}}};

// Offset of the blank after the name (8), a blank and the type word (7) in a StateLine line; Delta
// looks for status phrases from here on, so a forum name can't be mistaken for one.
constexpr std::size_t kStatusColumn = 16;
constexpr std::string_view kHeaderStart = "----- ";
constexpr std::string_view kAppendedAt = "appended at ";
constexpr std::size_t kTimeAndDateLength = 20;

// Ends every line with a single LF, even a last line that had no end. The result can differ in
// length from the file, so sizes must be compared with the raw bytes, as Delta does.
std::string AsRecords(std::string_view bytes) {
    std::string records;
    for (const std::string& line : SplitLines(bytes, EndOfFileMark::Keep)) {
        records += line;
        records += '\n';
    }
    return records;
}

// Both parts are needed: a dashed divider in a body has no "appended at ", and the "..... " line
// of a modified append starts differently.
bool IsHeaderLine(std::string_view line) {
    return line.substr(0, kHeaderStart.size()) == kHeaderStart &&
           line.find(kAppendedAt) != std::string_view::npos;
}

// Tests the shape only, not the digits. The length is compared first, which keeps the two index
// accesses in range.
bool LooksLikeTime(std::string_view w) {
    return w.size() == 8 && w[2] == ':' && w[5] == ':';
}
bool LooksLikeDate(std::string_view w) {
    return w.size() == 8 && w[2] == '/' && w[5] == '/';
}

} // namespace

HostFora::HostFora(std::string directory) : directory_(std::move(directory)) {
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
}

// Fora lie in the fora directory itself or in its conference
// sub-directories (one level); a forum name belongs to the first file that
// carries it, in directory order.
std::vector<ForumFile> HostFora::List() const {
    std::vector<ForumFile> fora;
    std::vector<std::filesystem::path> directories{directory_};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
        if (entry.is_directory(ec)) {
            directories.push_back(entry.path());
        }
    }
    // The fora directory stays first, so its files win over those of the same name in
    // sub-directories. The rest is sorted because directory iteration has no defined order.
    std::sort(directories.begin() + 1, directories.end());
    for (const auto& directory : directories) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
            if (entry.is_regular_file(ec)) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string stem = Upper(file.stem().string());
            std::string extension = Upper(file.extension().string());
            if (!extension.empty()) {
                extension.erase(0, 1);
            }
            // Only files already accepted take a name. CHESS.ANS sorts before CHESS.FOR, so CHESS
            // becomes an ANSWERS file and the FOR file is passed over, while a CHESS.TXT takes
            // nothing, as its extension is not in kTypes.
            const bool taken = std::any_of(fora.begin(), fora.end(),
                                           [&](const ForumFile& f) { return f.name == stem; });
            if (!ValidHostName(stem) || taken) {
                continue;
            }
            for (const auto& t : kTypes) {
                if (extension == t.extension) {
                    fora.push_back({file.string(), stem, t.typeWord});
                }
            }
        }
    }
    // Sorting by name has to wait until here, since the scan order above decides which file owns a
    // name.
    std::sort(fora.begin(), fora.end(),
              [](const ForumFile& a, const ForumFile& b) { return a.name < b.name; });
    return fora;
}

bool HostFora::Find(std::string_view name, ForumFile& forum) const {
    const std::string wanted = Upper(name);
    for (const ForumFile& f : List()) {
        if (f.name == wanted) {
            forum = f;
            return true;
        }
    }
    return false;
}

std::string HostFora::StateLine(const ForumFile& forum) const {
    std::string bytes;
    ReadWholeFile(forum.path, bytes);
    std::string time = "--:--:--";
    std::string date = "--/--/--";
    const std::vector<std::string> lines = SplitLines(bytes, EndOfFileMark::Keep);
    // Searched from the end, so the last append in the file supplies the stamp. The search stops
    // at that header even if its stamp is cut short, and the dashes then remain.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!IsHeaderLine(*it)) {
            continue;
        }
        const std::size_t at = it->find(kAppendedAt) + kAppendedAt.size();
        const std::string stamp = it->substr(at, kTimeAndDateLength);
        if (stamp.size() == kTimeAndDateLength) {
            // In "09:15:30 on 24/03/07" the time is at offset 0 and the date at 12, after the 8
            // characters of the time and the 4 of " on ".
            time = stamp.substr(0, 8);
            date = stamp.substr(12, 8);
        }
        break;
    }
    char line[80];
    // The size is the raw byte count, padded with zeros to 8 digits: 1200 bytes show as 00001200.
    // Delta can take this number back as the place where the holder's copy ends.
    std::snprintf(line, sizeof line, "%-8s %-7s %-8s %-8s %08zu", forum.name.c_str(),
                  forum.typeWord.c_str(), date.c_str(), time.c_str(), bytes.size());
    return line;
}

std::string HostFora::TimeAndDate(std::time_t when) {
    std::tm tm{};
    // UTC, to match the " GMT" that Post writes after the stamp.
    gmtime_r(&when, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d on %02d/%02d/%02d", tm.tm_hour, tm.tm_min,
                  tm.tm_sec, tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

bool HostFora::Post(const ForumFile& forum, const std::vector<std::string>& body,
                    std::string_view modificationWords, std::time_t now,
                    std::string_view poster) const {
    std::string existing;
    ReadWholeFile(forum.path, existing);
    // New lines follow the forum's own line ends: one CRLF anywhere selects CRLF, and an empty
    // forum gets LF.
    const std::string lineEnd = existing.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string namePart = forum.name + " " + forum.typeWord + " ";

    // A modified append keeps the time and date of the append it replaces
    // and records when it was modified.
    std::string appendedAt = TimeAndDate(now);
    bool modified = false;
    const std::vector<std::string> mods = Words(modificationWords);
    if (std::find(mods.begin(), mods.end(), "MODIFY") != mods.end()) {
        // MODIFY alone makes this a modified append. Without a usable time and date in words 1 and
        // 3, the header keeps the current time.
        modified = true;
        if (mods.size() >= 3 && LooksLikeTime(mods[0]) && LooksLikeDate(mods[2])) {
            appendedAt = mods[0] + " on " + mods[2];
        }
    }

    std::string text;
    if (!existing.empty() && existing.back() != '\n' && existing.back() != '\r') {
        text += lineEnd; // the last line of the forum was not ended
    }
    const std::string from = poster.empty() ? "" : "   from " + std::string(poster);
    text += std::string(kHeaderStart) + namePart + "appended at " + appendedAt + " GMT" + from +
            lineEnd;
    if (modified) {
        text += "..... " + namePart + "modified at " + TimeAndDate(now) + " GMT" + lineEnd;
    }
    for (const std::string& line : body) {
        text += line + lineEnd;
    }
    std::ofstream out(forum.path, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out.flush());
}

ForumDelta HostFora::Delta(const ForumFile& forum, std::string_view forumLine) const {
    std::string bytes;
    ReadWholeFile(forum.path, bytes);
    ForumDelta delta;
    delta.whole = true;
    delta.text = AsRecords(bytes);

    const std::string status =
        forumLine.size() > kStatusColumn ? std::string(forumLine.substr(kStatusColumn)) : "";
    const std::vector<std::string> words = Words(forumLine);
    if (status.find("Not Yet Downloaded") != std::string::npos ||
        status.find("Get entire file") != std::string::npos || words.size() < 5) {
        return delta;
    }
    // Word 5 is the size the holder has; the rest of the forum is new when
    // that size ends at an append boundary of the forum as it is now.
    const std::string& sizeWord = words[4];
    if (sizeWord.empty() ||
        !std::all_of(sizeWord.begin(), sizeWord.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }) ||
        sizeWord.size() > 12) {
        return delta;
    }
    const std::size_t held = std::stoull(sizeWord);
    // A holder with nothing, or with more than the forum now has, gets the whole forum.
    if (held == 0 || held > bytes.size()) {
        return delta;
    }
    const std::string_view rest = std::string_view(bytes).substr(held);
    // With 1200 bytes held of 1500, byte 1200 must begin a header, or the whole forum is sent. An
    // empty rest passes: the holder is up to date and gets an empty text with whole false. If the
    // held copy ended in an unended line, the rest starts with the line end Post added, so the
    // whole forum goes out.
    if (!rest.empty() && rest.substr(0, kHeaderStart.size()) != kHeaderStart) {
        return delta;
    }
    delta.whole = false;
    delta.text = AsRecords(rest);
    return delta;
}

} // namespace hostsim
