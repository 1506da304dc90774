#include "browser/core/control_file.h"

#include "browser/core/settings.h"
#include "platform/codepage.h"
#include "platform/dosfs.h"
#include "platform/profile.h"

#include <algorithm>

namespace browser {

namespace {

constexpr std::string_view kSeparators = "=;";

enum class Keyword { None, ForaServer, RepRegServer, HostServer, HostType };

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos;
}

// The next piece of line between runs of "=" and ";", moving pos past it.
std::string_view nextPiece(std::string_view line, std::size_t& pos) {
    std::size_t start = line.find_first_not_of(kSeparators, pos);
    if (start == std::string_view::npos) {
        pos = line.size();
        return {};
    }
    std::size_t end = line.find_first_of(kSeparators, start);
    if (end == std::string_view::npos) {
        end = line.size();
    }
    pos = end;
    return line.substr(start, end - start);
}

Keyword classify(std::string_view piece) {
    std::string_view word = trimBlanks(piece);
    if (word == "FORASERVER") {
        return Keyword::ForaServer;
    }
    if (word == "REPREGSERVER") {
        return Keyword::RepRegServer;
    }
    if (word == "HOSTSERVER") {
        return Keyword::HostServer;
    }
    if (word == "HOSTTYPE") {
        return Keyword::HostType;
    }
    return Keyword::None;
}

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first two blank-separated words of value.
void splitTwoWords(std::string_view value, std::string& first, std::string& second) {
    auto word = [&value]() {
        std::size_t start = value.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            value = {};
            return std::string();
        }
        std::size_t end = value.find(' ', start);
        std::string result(
            value.substr(start, end == std::string_view::npos ? value.npos : end - start));
        value = end == std::string_view::npos ? std::string_view() : value.substr(end);
        return result;
    };
    first = word();
    second = word();
}

struct ParseState {
    ControlFileData& data;
    std::string& serverPathOut;
    std::size_t capacity;
    bool foraServerSeen = false;
};

void applyStatement(ParseState& state, Keyword keyword, std::string_view value) {
    ControlFileData& data = state.data;
    switch (keyword) {
    case Keyword::ForaServer:
        if (!state.foraServerSeen) {
            std::string_view path = value.substr(0, std::min(value.size(), state.capacity));
            path = path.substr(0, path.find('|'));
            state.serverPathOut.assign(path);
            state.foraServerSeen = true;
        }
        break;
    case Keyword::RepRegServer:
        splitTwoWords(value, data.ReplaceOld, data.ReplaceNew);
        break;
    case Keyword::HostServer:
        if (data.HostServerCount < kHostServersUsed) {
            data.HostServers[data.HostServerCount++] =
                std::string(value.substr(0, kHostServerLength));
        }
        break;
    case Keyword::HostType: {
        std::string type(value.substr(0, kHostTypeLength));
        std::transform(type.begin(), type.end(), type.begin(), upperAscii);
        data.HostType = type;
        break;
    }
    case Keyword::None:
        break;
    }
}

void parseLine(ParseState& state, std::string_view line) {
    // A line is a C string: it ends at its first NUL.
    line = line.substr(0, line.find('\0'));
    if (line.empty() || line.front() == '*' || isBlankLine(line)) {
        return;
    }
    std::size_t pos = 0;
    Keyword keyword = classify(nextPiece(line, pos));
    // A value of blanks alone is a value: the empty text.
    std::string_view value = nextPiece(line, pos);
    if (keyword == Keyword::None || value.empty()) {
        return;
    }
    std::size_t firstNonBlank = value.find_first_not_of(' ');
    applyStatement(state, keyword,
                   firstNonBlank == std::string_view::npos ? std::string_view()
                                                           : value.substr(firstNonBlank));
}

} // namespace

bool ParseControlText(std::string_view text, ControlFileData& data, std::string& serverPathOut,
                      std::size_t capacity) {
    data.HostServerCount = 0;
    data.HostServers.fill(std::string());
    data.HostType = kDefaultHostType;
    ParseState state{data, serverPathOut, capacity};

    // The file is read as text: a CR LF pair is one line feed.
    std::string translated;
    translated.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        translated.push_back(text[i]);
    }

    // Lines end at a line feed; a longer line comes in pieces of its own.
    std::string_view rest = translated;
    while (!rest.empty()) {
        std::size_t lineFeed = rest.find('\n');
        std::size_t pieceLength = std::min<std::size_t>(
            lineFeed == std::string_view::npos ? rest.size() : lineFeed, kControlLineLength);
        bool endsAtLineFeed = lineFeed != std::string_view::npos && pieceLength == lineFeed;
        parseLine(state, rest.substr(0, pieceLength));
        rest.remove_prefix(pieceLength + (endsAtLineFeed ? 1 : 0));
    }
    return state.foraServerSeen;
}

bool FindOnPath(std::string_view name, std::string& result, std::size_t capacity) {
    std::size_t start = name.find_first_not_of(' ');
    name = start == std::string_view::npos ? std::string_view() : name.substr(start);
    if (name.empty() || capacity == 0) {
        return false;
    }

    // A name with a drive is taken as it stands.
    if (name.size() > 1 && name[1] == ':') {
        if (!platform::PathExists(name)) {
            return false;
        }
        result = platform::ToUpper(name.substr(0, capacity - 1));
        return true;
    }

    // A name from the root is searched from the root of the current drive.
    bool fromRoot = name.front() == '\\';
    std::string savedDirectory;
    bool changed = false;
    if (fromRoot) {
        if (platform::QueryCurrentDir(0, savedDirectory) == platform::kOk &&
            platform::ChangeDir("\\") == platform::kOk) {
            changed = true;
        }
        name.remove_prefix(1);
    }

    std::string found;
    bool ok = platform::SearchPath("DPATH", name, true, found) == platform::kOk ||
              platform::SearchPath("PATH", name, false, found) == platform::kOk;

    if (changed) {
        platform::ChangeDir("\\" + savedDirectory);
    }
    if (ok) {
        result = found.substr(0, capacity - 1);
    }
    return ok;
}

namespace {

// The text of the control file found on the paths; false when there is none
// or it cannot be opened.
bool ReadControlText(std::string& text) {
    std::string path;
    if (!FindOnPath(kControlFileName, path, kForaServerPathLength)) {
        return false;
    }
    platform::File file;
    if (platform::OpenFile(path, platform::OpenMode{}, file) != platform::kOk) {
        return false;
    }
    text.clear();
    char buffer[4096];
    std::size_t bytesRead = 0;
    while (file.read(buffer, sizeof buffer, bytesRead) == platform::kOk && bytesRead > 0) {
        text.append(buffer, bytesRead);
    }
    file.close();
    return true;
}

} // namespace

int ReadControlFile(ControlFileData& data, std::string& serverPathOut, std::size_t capacity) {
    std::string text;
    if (!ReadControlText(text)) {
        return 0;
    }
    return ParseControlText(text, data, serverPathOut, capacity) ? 1 : 0;
}

void ChooseForaServerPath(ControlFileData& data) {
    // 1. The control file, for every statement.  Its text is kept for the
    // second reading below: looking it up on the paths and reading it again
    // would give the same text.
    std::string path = data.ForaServerPath;
    std::string text;
    const bool found = ReadControlText(text);
    bool fromControlFile = found && ParseControlText(text, data, path, kForaServerPathLength);

    // 2. The profile's path wins over the control file's.
    platform::Profile& user = platform::UserProfile();
    char buffer[kForaServerPathLength + 1] = {};
    bool fromProfile = user.hasKey(kSettingsApplication, "ForaListPath");
    if (fromProfile) {
        user.queryString(kSettingsApplication, "ForaListPath", "", buffer, sizeof buffer);
        path = buffer;
    } else {
        fromControlFile = found && ParseControlText(text, data, path, kForaServerPathLength);
    }

    // 3. A path that names no directory stays as it is: opening a forum
    // through it reports the failure then.
    if (!fromProfile && !fromControlFile) {
        path.clear();
    }
    data.ForaServerPath = path;
}

ControlFileData& ControlData() {
    static ControlFileData data;
    return data;
}

} // namespace browser
