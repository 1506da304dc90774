#pragma once
// A help library: the panels of one program's help, read from a small text
// file (the format is described in docs/ARCHITECTURE.md, "Help facility").
//
//   # comment
//   @library Talvorna Help
//   @contents 100
//   @panel 100 Contents
//   @index Starting
//   Text of the panel.  A link to another panel: {2044} or {2044|the defaults}.
//
// The library is plain data; the help instance and its viewer live in help.h.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace winsys {

inline constexpr int kMinHelpPanelId = 1;
inline constexpr int kMaxHelpPanelId = 65535;
inline constexpr std::size_t kMaxHelpTitleLength = 79;
inline constexpr std::size_t kMaxHelpLibraryBytes = 4 * 1024 * 1024;

// One piece of a paragraph: plain text, or a link to another panel.
struct HelpSpan {
    std::string text;
    int linkPanel = 0; // 0: plain text
};

// A paragraph is one run of non-empty body lines, joined with blanks.  A body
// line that begins with a blank keeps its line break and indentation, so
// tables of keys and small examples stay as written.
struct HelpParagraph {
    std::vector<HelpSpan> spans;
    bool preformatted = false;
};

struct HelpPanel {
    int id = 0;
    std::string title;
    std::vector<HelpParagraph> paragraphs;
    std::vector<std::string> indexTerms;
};

struct HelpIndexEntry {
    std::string term;
    int panel = 0;
};

enum class HelpLoadResult {
    Ok = 0,
    NotFound = 1, // no file of that name (or it cannot be read)
    Invalid = 2,  // the file is not a help library
};

class HelpLibrary {
public:
    // Parses the text of a library.  On Invalid, error() names the line.
    HelpLoadResult parse(const std::string& text);
    HelpLoadResult load(const std::string& hostPath);

    const std::string& title() const { return title_; }
    const std::string& error() const { return error_; }
    const HelpPanel* panel(int id) const;
    std::vector<int> panelIds() const;
    // The panel named by "@contents", or 0.
    int contentsPanel() const { return contentsPanel_; }
    // The panel named by "@helpforhelp", or 0.
    int helpForHelpPanel() const { return helpForHelpPanel_; }
    // Every index term with its panel, sorted without regard to case.
    std::vector<HelpIndexEntry> index() const;

private:
    bool parseDirective(const std::string& line, int lineNumber);
    bool parseBodyLine(const std::string& line, int lineNumber);
    bool fail(int lineNumber, const std::string& what);

    std::string title_;
    std::string error_;
    std::map<int, HelpPanel> panels_;
    int contentsPanel_ = 0;
    int helpForHelpPanel_ = 0;
    int contentsLine_ = 0;
    int helpForHelpLine_ = 0;
    HelpPanel* current_ = nullptr;
    bool paragraphOpen_ = false;
};

// Parses a panel id: decimal digits only, within the panel id range.
std::optional<int> ParseHelpPanelId(const std::string& text);

} // namespace winsys
