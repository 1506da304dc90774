/*
 * Works out the texts that mark append headers and modification lines in a forum, and uses them to
 * describe the shown append. HeaderPrefixes takes the name part from the last header among the
 * loaded lines, or builds one from the file name, and stores both prefixes in the window.
 * AppendSubjectAndLabel relies on those prefixes and on AppStart and AppEnd, so it has to run
 * after they are set.
 */
#include "browser/core/prefixes.h"

#include "browser/core/findline.h"
#include "browser/core/reader.h"
#include "platform/codepage.h"

#include <cstring>

namespace browser {

namespace {

struct TypeWordRule {
    std::string_view extension;
    std::string_view typeWord;
};

// The last rule that matches wins.
constexpr TypeWordRule kTypeWordRules[] = {
    {".CFO", " CFORUM "}, {".USE", " USENET "}, {".ANS", " ANSWERS "},
    {".NEW", " NEWS "},   {".PRO", " PROCS "},
};

constexpr std::string_view kDefaultTypeWord = " FORUM ";

// The name part is limited before the trailing text is added, so that a long name does not crowd
// it out; the whole is then cut to the array with its NUL.
void SetPrefix(char (&prefix)[kPrefixSize], std::string_view lead, std::string_view namePart,
               std::string_view trail) {
    std::string text;
    text.append(lead);
    text.append(namePart.substr(0, kForumNamePartMax));
    text.append(trail);
    std::size_t length = std::min(text.size(), sizeof prefix - 1);
    std::memcpy(prefix, text.data(), length);
    prefix[length] = '\0';
}

bool StartsWith(std::string_view text, std::string_view lead) {
    // substr stops at the end of a shorter text, which then simply compares unequal.
    return text.substr(0, lead.size()) == lead;
}

} // namespace

std::string_view ForumTypeWord(std::string_view upperPath) {
    std::string_view word = kDefaultTypeWord;
    for (const TypeWordRule& rule : kTypeWordRules) {
        // The whole path is searched and the loop does not stop at a hit: "C:\A.USE\B.NEW" matches
        // twice and ends as " NEWS ". The path must be in upper case like the rules.
        if (upperPath.find(rule.extension) != std::string_view::npos) {
            word = rule.typeWord;
        }
    }
    return word;
}

std::string NamePartFromFileName(std::string_view path) {
    std::string upper = platform::ToUpper(path, platform::ProcessCodePage());
    std::string_view base = upper;
    // The colon covers a path such as "C:OS2.FOR", which has a drive but no backslash.
    std::size_t slash = base.find_last_of("\\/:");
    if (slash != std::string_view::npos) {
        base = base.substr(slash + 1);
    }
    // Only the last dot counts, so "A.B.FOR" keeps "A.B".
    std::size_t dot = base.find_last_of('.');
    if (dot != std::string_view::npos) {
        base = base.substr(0, dot);
    }
    std::string part(base);
    // Uses the full path because the extension is already gone from the base. "c:\fora\os2.cfo"
    // gives "OS2 CFORUM ", with the blanks of the type word included.
    part.append(ForumTypeWord(upper));
    return part;
}

void HeaderPrefixes(BrowserWindowData& d) {
    std::string namePart;
    bool found = false;
    // The last header of the file names the forum as it is now.
    for (int line = d.LineCount - 1; line >= d.FirstLine && !found; --line) {
        std::string_view text = LineText(d, line);
        if (!StartsWith(text, kHeaderLead)) {
            continue;
        }
        // Searching behind the lead keeps the length taken below from going negative.
        std::size_t at = text.find(kAppendedAt, kHeaderLead.size());
        if (at == std::string_view::npos) {
            continue;
        }
        // Taken with its blanks, since the prefix put together from it has to match the header
        // character by character.
        namePart = std::string(text.substr(kHeaderLead.size(), at - kHeaderLead.size()));
        found = true;
    }
    // Also the way for a forum with no lines, where the loop does not run at all.
    if (!found) {
        namePart = NamePartFromFileName(d.FileName);
    }
    SetPrefix(d.AppendedAtPrefix, kHeaderLead, namePart, kAppendedAt);
    SetPrefix(d.ModifiedAtPrefix, kModifiedLead, namePart, kModifiedAt);
}

int AppendSubjectAndLabel(const BrowserWindowData& d, std::string& subject, std::string& label,
                          std::size_t maxLength) {
    subject.clear();
    label.clear();
    if (!d.OneAppend) {
        return 0;
    }
    int result = 0;
    int column = -1;
    int line = FindLine(d, kSubjectTag, true, false, d.AppStart, column);
    // A hit at AppEnd or later belongs to a following append, so this one has no subject. The
    // label is built in either case, and the result tells only about the subject.
    if (line >= 0 && line < d.AppEnd) {
        std::string_view text = LineText(d, line);
        text.remove_prefix(static_cast<std::size_t>(column) + kSubjectTag.size());
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
        subject = std::string(text.substr(0, maxLength));
        result = 1;
    }

    std::string_view header = LineText(d, d.AppStart);
    std::string_view prefix = d.AppendedAtPrefix;
    // When the append starts without a header, rest stays empty and the label is just "Append at".
    std::size_t at = header.find(prefix);
    std::string_view rest =
        at == std::string_view::npos ? std::string_view() : header.substr(at + prefix.size());
    label = "Append at";
    label.append(rest);
    if (label.size() > maxLength) {
        label.resize(maxLength);
    }
    // Trimming comes after the cut, so a blank or dash that the cut left at the end goes as well.
    while (!label.empty() && (label.back() == ' ' || label.back() == '-')) {
        label.pop_back();
    }
    return result;
}

} // namespace browser
