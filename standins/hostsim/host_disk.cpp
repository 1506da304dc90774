/*
 * Checks and parses host file names and maps them to files in one directory. ParseHostFileId turns
 * text into an upper-case HostFileId, PathOf turns that into a path, and reading, writing, testing
 * and erasing all go through that path. PathOf checks nothing itself, so an id has to be valid
 * before it gets there.
 */
#include "standins/hostsim/host_disk.h"
#include "standins/hostsim/text.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace hostsim {
namespace {

constexpr std::size_t kMaxHostName = 8;

} // namespace

bool ValidHostName(std::string_view word) {
    if (word.empty() || word.size() > kMaxHostName) {
        return false;
    }
    for (char c : word) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '#' ||
                        c == '@' || c == '_' || c == '+' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The fields of id are filled while the words are still being checked, so id counts only when the
// result is true. "lastappd now b2" gives LASTAPPD, NOW and mode B; the digit is checked, then
// dropped.
bool ParseHostFileId(std::string_view text, HostFileId& id) {
    const std::vector<std::string> words = Words(text);
    if (words.size() < 2 || words.size() > 3) {
        return false;
    }
    if (!ValidHostName(words[0]) || !ValidHostName(words[1])) {
        return false;
    }
    id.name = Upper(words[0]);
    id.type = Upper(words[1]);
    id.mode = 'A';
    if (words.size() == 3) {
        const std::string& mode = words[2];
        if (mode.size() > 2 || !std::isalpha(static_cast<unsigned char>(mode[0])) ||
            (mode.size() == 2 && !std::isdigit(static_cast<unsigned char>(mode[1])))) {
            return false;
        }
        id.mode = static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0])));
    }
    return true;
}

HostDisk::HostDisk(std::string directory) : directory_(std::move(directory)) {
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
}

std::string HostDisk::PathOf(const HostFileId& id) const {
    return directory_ + "/" + id.name + "." + id.type + "." + std::string(1, id.mode);
}

bool HostDisk::Exists(const HostFileId& id) const {
    std::error_code ec;
    return std::filesystem::is_regular_file(PathOf(id), ec);
}

bool HostDisk::Read(const HostFileId& id, std::string& bytes) const {
    return ReadWholeFile(PathOf(id), bytes);
}

bool HostDisk::Write(const HostFileId& id, std::string_view bytes, bool append) const {
    std::ofstream out(PathOf(id), std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) {
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out errors on buffered bytes while they can still be returned; the
    // destructor would swallow them.
    return static_cast<bool>(out.flush());
}

// False also when there was no such file, not just on failure.
bool HostDisk::Erase(const HostFileId& id) const {
    std::error_code ec;
    return std::filesystem::remove(PathOf(id), ec);
}

// An LF ends a record rather than separating two: "A\n\nB" gives A, an empty record and B, while
// "A\n" gives just A.
std::vector<std::string> HostDisk::Records(std::string_view bytes) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            records.emplace_back(bytes.substr(start));
            break;
        }
        records.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return records;
}

} // namespace hostsim
