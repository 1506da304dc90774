/*
 * Reads a help library, a line-based text format, into panels of paragraphs and answers lookups on
 * the result. The file is read whole into memory and then walked line by line: lines starting with
 * "@" set titles, open panels or add index terms, while other text goes to the panel opened last.
 * The line parsers share the current panel and a flag saying whether its last paragraph may still
 * grow. The first error stops the parse and leaves its message in error_, so the panels are
 * complete only after an Ok result.
 */
#include "winsys/help_library.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace winsys {

namespace {

// Dropping "\r" lets files with CRLF line ends parse like those with LF, and makes a line of only
// blanks count as empty.
std::string trimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string trimLeft(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Splits "word rest" at the first run of blanks.
std::pair<std::string, std::string> splitWord(const std::string& text) {
    // A leading blank gives an empty word, so "@ panel 5" ends up as an unknown directive. "12
    // Set up" gives "12" and "Set up".
    std::size_t end = text.find_first_of(" \t");
    if (end == std::string::npos)
        return {text, std::string()};
    return {text.substr(0, end), trimLeft(text.substr(end))};
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// UTF-8 bytes are where char is signed.
std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Adds plain text, growing the last span if it is plain too. Panel 0 marks a plain span, so text
// after a link starts a new one and never becomes part of the link.
void appendText(std::vector<HelpSpan>& spans, const std::string& text) {
    if (text.empty())
        return;
    if (!spans.empty() && spans.back().linkPanel == 0)
        spans.back().text += text;
    else
        spans.push_back(HelpSpan{text, 0});
}

} // namespace

// Accepts digits only, without sign or blanks; leading zeros are allowed, so "007" is 7. Five
// digits give at most 99999, which keeps the sum from overflowing before the range check.
std::optional<int> ParseHelpPanelId(const std::string& text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < kMinHelpPanelId || value > kMaxHelpPanelId)
        return std::nullopt;
    return value;
}

// Returns false so that a parser can record the message and give up in one return statement.
bool HelpLibrary::fail(int lineNumber, const std::string& what) {
    error_ = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
}

HelpLoadResult HelpLibrary::load(const std::string& hostPath) {
    // Plain stdio (the first stream of a process costs more than the file),
    // read piece by piece: a library is small, and a buffer of the largest
    // size allowed would be cleared for every load.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(hostPath.c_str(), "rb"),
                                                               std::fclose);
    if (!file)
        return HelpLoadResult::NotFound;
    constexpr std::size_t kReadPiece = 16 * 1024;
    std::string text;
    char piece[kReadPiece];
    std::size_t got = 0;
    // Reading stops once the limit is passed, so an oversized file costs at most one piece more
    // than the limit in memory.
    while (text.size() <= kMaxHelpLibraryBytes &&
           (got = std::fread(piece, 1, sizeof piece, file.get())) > 0)
        text.append(piece, got);
    // A file that opens but cannot be read counts as not found, and error_ is left as it was.
    if (std::ferror(file.get()))
        return HelpLoadResult::NotFound;
    if (text.size() > kMaxHelpLibraryBytes) {
        error_ = "the file is larger than " + std::to_string(kMaxHelpLibraryBytes) + " bytes";
        return HelpLoadResult::Invalid;
    }
    return parse(text);
}

// Starts from an empty library, so nothing of an earlier load remains, its error message included.
HelpLoadResult HelpLibrary::parse(const std::string& text) {
    *this = HelpLibrary();
    int lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trimRight(text.substr(start, end - start));
        // For a last line without "\n", end is text.size(), so start moves past it and the loop
        // ends.
        start = end + 1;
        ++lineNumber;
        bool ok = true;
        // Skipped lines are still counted for error messages, and they do not end the paragraph
        // around them.
        if (!line.empty() && line[0] == '#')
            continue;
        // "@@" at the start of a line stands for a literal "@": "@@home" becomes the body text
        // "@home". This test has to come before the one for directives.
        if (line.size() >= 2 && line[0] == '@' && line[1] == '@')
            ok = parseBodyLine(line.substr(1), lineNumber);
        else if (!line.empty() && line[0] == '@')
            ok = parseDirective(line.substr(1), lineNumber);
        else
            ok = parseBodyLine(line, lineNumber);
        if (!ok)
            return HelpLoadResult::Invalid;
    }
    if (panels_.empty()) {
        error_ = "the library has no panels";
        return HelpLoadResult::Invalid;
    }
    // Checked only after all lines are read, because the directive may name a panel defined
    // further down. The remembered line number points the message at the directive; 0 means there
    // was none.
    if (contentsPanel_ != 0 && panel(contentsPanel_) == nullptr) {
        fail(contentsLine_,
             "the contents panel " + std::to_string(contentsPanel_) + " is not in the library");
        return HelpLoadResult::Invalid;
    }
    if (helpForHelpPanel_ != 0 && panel(helpForHelpPanel_) == nullptr) {
        fail(helpForHelpLine_, "the help-for-help panel " + std::to_string(helpForHelpPanel_) +
                                   " is not in the library");
        return HelpLoadResult::Invalid;
    }
    // The pointer leads into this object's own panels, so a later copy of the library must not
    // carry it along.
    current_ = nullptr;
    return HelpLoadResult::Ok;
}

bool HelpLibrary::parseDirective(const std::string& line, int lineNumber) {
    auto [name, rest] = splitWord(line);
    // Any directive ends the paragraph, even an index term in the middle of text. For a new panel
    // this is essential, since its paragraph list is still empty when the first body line looks at
    // the last one.
    paragraphOpen_ = false;
    if (name == "library") {
        title_ = rest.substr(0, kMaxHelpTitleLength);
        return true;
    }
    if (name == "panel") {
        auto [idText, title] = splitWord(rest);
        std::optional<int> id = ParseHelpPanelId(idText);
        if (!id)
            return fail(lineNumber, "\"" + idText + "\" is not a panel id (1 to 65535)");
        // Compares values, not spelling, so "7" and "007" are the same panel.
        if (panels_.count(*id) != 0)
            return fail(lineNumber, "panel " + idText + " is defined twice");
        HelpPanel& created = panels_[*id];
        created.id = *id;
        created.title = title.empty() ? "Panel " + idText : title.substr(0, kMaxHelpTitleLength);
        current_ = &created;
        return true;
    }
    if (name == "index") {
        if (current_ == nullptr)
            return fail(lineNumber, "an index term before the first panel");
        if (rest.empty())
            return fail(lineNumber, "an empty index term");
        current_->indexTerms.push_back(rest.substr(0, kMaxHelpTitleLength));
        return true;
    }
    if (name == "contents" || name == "helpforhelp") {
        // The whole rest of the line must be the id. If the directive is repeated, the last one
        // counts.
        std::optional<int> id = ParseHelpPanelId(rest);
        if (!id)
            return fail(lineNumber, "\"" + rest + "\" is not a panel id (1 to 65535)");
        if (name == "contents") {
            contentsPanel_ = *id;
            contentsLine_ = lineNumber;
        } else {
            helpForHelpPanel_ = *id;
            helpForHelpLine_ = lineNumber;
        }
        return true;
    }
    return fail(lineNumber, "unknown directive \"@" + name + "\"");
}

bool HelpLibrary::parseBodyLine(const std::string& line, int lineNumber) {
    if (line.empty()) {
        paragraphOpen_ = false;
        return true;
    }
    if (current_ == nullptr)
        return fail(lineNumber, "text before the first panel");

    bool preformatted = line[0] == ' ' || line[0] == '\t';
    std::vector<HelpParagraph>& paragraphs = current_->paragraphs;
    // Consecutive lines of the same kind form one paragraph: "Press F1" and "for help" become
    // "Press F1 for help", while preformatted lines keep their breaks. A change between indented
    // and unindented starts a new paragraph.
    if (paragraphOpen_ && paragraphs.back().preformatted == preformatted) {
        appendText(paragraphs.back().spans, preformatted ? "\n" : " ");
    } else {
        paragraphs.push_back(HelpParagraph{{}, preformatted});
        paragraphOpen_ = true;
    }
    std::vector<HelpSpan>& spans = paragraphs.back().spans;

    // "See {12|Setup}." gives the plain span "See ", a link to panel 12 labelled "Setup", and the
    // plain span ".".
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t brace = line.find_first_of("{}", pos);
        if (brace == std::string::npos) {
            appendText(spans, line.substr(pos));
            break;
        }
        appendText(spans, line.substr(pos, brace - pos));
        // "{{" and "}}" stand for the brace itself; a lone "}" is kept as it is.
        if (brace + 1 < line.size() && line[brace + 1] == line[brace]) {
            appendText(spans, std::string(1, line[brace]));
            pos = brace + 2;
            continue;
        }
        if (line[brace] == '}') {
            appendText(spans, "}");
            pos = brace + 1;
            continue;
        }
        // The first "}" closes the link, so a label cannot contain one, and a link cannot run on
        // to the next line.
        std::size_t close = line.find('}', brace);
        if (close == std::string::npos)
            return fail(lineNumber, "a link without its closing \"}\"");
        std::string inside = line.substr(brace + 1, close - brace - 1);
        std::size_t bar = inside.find('|');
        std::string idText = inside.substr(0, bar);
        std::optional<int> id = ParseHelpPanelId(idText);
        if (!id)
            return fail(lineNumber, "\"{" + inside + "}\" is not a link to a panel id");
        std::string label = bar == std::string::npos ? std::string() : inside.substr(bar + 1);
        // Added directly rather than through appendText, so that "{12}" still yields a link span,
        // with an empty label. The target panel is not looked up here.
        spans.push_back(HelpSpan{label, *id});
        pos = close + 1;
    }
    return true;
}

// The pointer leads into the library and is no longer valid after another load or parse.
const HelpPanel* HelpLibrary::panel(int id) const {
    auto found = panels_.find(id);
    return found == panels_.end() ? nullptr : &found->second;
}

std::vector<int> HelpLibrary::panelIds() const {
    std::vector<int> ids;
    for (const auto& [id, panel] : panels_)
        ids.push_back(id);
    return ids;
}

std::vector<HelpIndexEntry> HelpLibrary::index() const {
    std::vector<HelpIndexEntry> entries;
    for (const auto& [id, panel] : panels_)
        for (const std::string& term : panel.indexTerms)
            entries.push_back(HelpIndexEntry{term, id});
    // Terms sort without regard to case, and the stable sort keeps equal ones in the order they
    // were collected, so a term used by several panels has one entry for each.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HelpIndexEntry& a, const HelpIndexEntry& b) {
                         return lowered(a.term) < lowered(b.term);
                     });
    return entries;
}

} // namespace winsys
