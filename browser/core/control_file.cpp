#include "browser/core/control_file.h"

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

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The first two blank-separated words of value.
void splitTwoWords(std::string_view value, std::string& first, std::string& second) {
    auto word = [&value]() {
        std::size_t start = value.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            value = {};
            return std::string();
        }
        std::size_t end = value.find(' ', start);
        std::string result(value.substr(start, end == std::string_view::npos ? value.npos
                                                                              : end - start));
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
    std::string_view value = nextPiece(line, pos);
    std::size_t firstNonBlank = value.find_first_not_of(' ');
    if (keyword == Keyword::None || firstNonBlank == std::string_view::npos) {
        return;
    }
    applyStatement(state, keyword, value.substr(firstNonBlank));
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

ControlFileData& ControlData() {
    static ControlFileData data;
    return data;
}

} // namespace browser
