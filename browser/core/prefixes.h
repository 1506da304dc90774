#pragma once
// The two header prefixes that mark the appends of a forum, and the subject
// and label of the append shown in one-append view.

#include "browser/core/window_data.h"

#include <string>
#include <string_view>

namespace browser {

inline constexpr std::string_view kHeaderLead = "----- ";
inline constexpr std::string_view kModifiedLead = "..... ";
inline constexpr std::string_view kAppendedAt = "appended at";
inline constexpr std::string_view kModifiedAt = "modified at";
inline constexpr std::string_view kSubjectTag = "Subject:";

// The forum type word (with its blanks) of a path, by the extension found
// anywhere in the upper-case path; " FORUM " when none matches.
std::string_view ForumTypeWord(std::string_view upperPath);

// Fills AppendedAtPrefix and ModifiedAtPrefix: from the last header line of
// the loaded lines ("----- " at its start, "appended at" after it), else from
// the file name and its extension.
void HeaderPrefixes(BrowserWindowData& window);

// The forum name part a file name gives: base name without directory and
// extension, upper case, followed by the type word.
std::string NamePartFromFileName(std::string_view path);

// In one-append view: the subject of the shown append (text after
// "Subject:", leading blanks skipped) and its label ("Append at" and the rest
// of the header line after the appended-at prefix, without trailing blanks
// and hyphens), each at most maxLength characters.  Returns 1 when a subject
// was found.  Outside one-append view both are empty and the result is 0.
int AppendSubjectAndLabel(const BrowserWindowData& window, std::string& subject, std::string& label,
                          std::size_t maxLength);

} // namespace browser
