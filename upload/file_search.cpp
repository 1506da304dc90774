// FileSearch: fills TVUPLD's list of append files from a file
// spec that names one drive, a list of drives, all drives or none.

#include "hostlib/host_session.h"
#include "platform/codepage.h"
#include "platform/dosfs.h"
#include "upload/tvupld.h"
#include "winsys/dialog.h"
#include "winsys/message.h"
#include "winsys/window.h"

#include <cstdio>

namespace upload {
namespace {

// Only the "*:" search starts here, so it passes over drives 1 and 2; a given letter or a drive
// list can still name them, since SelectDrive accepts drives from 1 up.
constexpr int kFirstSearchedDrive = 3; // C:
constexpr int kLastDrive = 26;         // Z:

// Given also covers a file spec with no drive part. Network leaves the drive number at 0 and is
// then searched like Given, without selecting a drive.
enum class DriveMode { Given, AllDrives, DriveList, Network };

// Completed is also the result after a drive or directory error was shown in a box, so a search of
// several drives goes on; the other two values end the whole search.
enum class SearchEnd { Completed, Stopped, ListFull };

struct Specification {
    DriveMode mode = DriveMode::Given;
    // A value of -1 stands for a letter with no drive; SelectDrive refuses it, so it can't be
    // mistaken for the current drive.
    int drive = 0;         // DriveMode::Given: 0 for the current drive
    std::string driveList; // DriveMode::DriveList
    std::string directory; // empty: the current directory
    std::string pattern;
    std::string searched; // the path searched for, as shown
};

// The format must hold exactly one %s. Text beyond 511 characters is cut, and a percent sign in
// the path is harmless because the path is an argument and not the format.
std::string Format(const char* format, const std::string& text) {
    char line[512];
    std::snprintf(line, sizeof line, format, text.c_str());
    return line;
}

std::string FormatDrive(const char* format, char letter) {
    char line[128];
    std::snprintf(line, sizeof line, format, letter);
    return line;
}

void ShowBox(const std::string& text) {
    hostlib::ShowProgramMessage(text);
}

// Step 1: which drives; the rest of the file spec after them.
Specification ReadDrives(const std::string& fileSpec, std::string& rest) {
    Specification spec;
    const std::size_t colon = fileSpec.find(':');
    rest = fileSpec;
    // This test comes before those for a colon, so a network path is never split: rest keeps the
    // whole file spec.
    if (fileSpec.find("\\\\") != std::string::npos) {
        spec.mode = DriveMode::Network;
    } else if (fileSpec.size() >= 2 && fileSpec[1] == ':') {
        if (fileSpec[0] == '*') {
            spec.mode = DriveMode::AllDrives;
        } else {
            spec.drive = platform::DriveNumber(fileSpec[0]);
            // Zero already means the current drive, so an unknown letter has to become another
            // value or the wrong drive would be searched.
            if (spec.drive == 0) {
                spec.drive = -1; // no drive of that letter
            }
        }
        rest = fileSpec.substr(2);
    } else if (colon != std::string::npos) {
        spec.mode = DriveMode::DriveList;
        // "CD:\APPENDS\X.*" has its colon at index 2, which gives the list "CD" and the rest
        // "\APPENDS\X.*".
        spec.driveList = fileSpec.substr(0, colon);
        rest = fileSpec.substr(colon + 1);
    }
    return spec;
}

// Steps 2-3: the pattern, with ".*" when it has no dot, in upper case, and
// the directory before its last backslash.
void ReadPath(std::string rest, Specification& spec) {
    // The cut comes before ".*" is added, so a long file spec can't lose its extension; the result
    // may be two characters over the limit.
    rest = rest.substr(0, kFileSpecLength);
    if (rest.find('.') == std::string::npos) {
        rest += ".*";
    }
    rest = platform::ToUpper(rest);
    spec.searched = rest;
    const std::size_t slash = rest.rfind('\\');
    if (slash == std::string::npos) {
        spec.pattern = rest;
    } else {
        // For "\X.*" the part before the backslash is empty, and empty means the current
        // directory; the root is therefore stored as "\".
        spec.directory = slash == 0 ? std::string("\\") : rest.substr(0, slash);
        spec.pattern = rest.substr(slash + 1);
    }
}

char LetterOf(int drive) {
    return static_cast<char>('A' + drive - 1);
}

// The range test runs first, so -1 and 0 never reach the platform calls. On success the drive is
// left current, which SearchDrive relies on.
bool SelectDrive(int drive) {
    return drive >= 1 && drive <= kLastDrive && platform::CheckDrive(drive) == platform::kOk &&
           platform::SetCurrentDrive(drive) == platform::kOk;
}

// Step 5: the matches on the selected drive, each as "D:\DIR\NAME".
SearchEnd SearchDrive(winsys::Window dialog, int listId, const Specification& spec, int& added) {
    // The directory is changed on whichever drive is current, so the drive must be selected before
    // this call.
    if (!spec.directory.empty() && platform::ChangeDir(spec.directory) != platform::kOk) {
        ShowBox(Format("Error accessing path %s", spec.directory));
        return SearchEnd::Completed;
    }
    // The drive is asked for again because spec.drive is 0 or unused in every mode but a given
    // letter.
    const int drive = platform::CurrentDrive();
    std::string current;
    platform::QueryCurrentDir(drive, current);
    char searching[512];
    std::snprintf(searching, sizeof searching, "Searching %c:\\%s                      ",
                  LetterOf(drive), current.c_str());
    hostlib::ShowStatus(dialog, searching);

    // The current directory comes without a leading backslash: "APPENDS" on drive 3 gives
    // "C:\APPENDS\", and the root gives "C:\" with no second backslash.
    const std::string prefix =
        std::string(1, LetterOf(drive)) + ":\\" + current + (current.empty() ? "" : "\\");
    platform::FindHandle find;
    platform::FileInfo found;
    // Hidden and system files are wanted too. The directory attribute is not asked for, so
    // subdirectories stay out of the list.
    platform::Rc rc = platform::FindFirst(
        spec.pattern, platform::kAttrHidden | platform::kAttrSystem, find, found);
    for (; rc == platform::kOk; rc = platform::FindNext(find, found)) {
        // Cancel is looked for before each insertion; entries already inserted stay in the list
        // and in the count.
        if (hostlib::CheckCancel() != 0) {
            return SearchEnd::Stopped;
        }
        const std::string entry = prefix + found.name;
        // The list box sorts the entries, so those of several drives end up in name order whatever
        // the order of the search.
        const winsys::MsgResult at = winsys::sendItem(
            dialog, listId, winsys::msg::ListInsertItem, winsys::listindex::SortAscending,
            reinterpret_cast<winsys::MsgParam>(entry.c_str()));
        if (at == winsys::listindex::MemoryError || at == winsys::listindex::Error) {
            return SearchEnd::ListFull;
        }
        ++added;
    }
    return SearchEnd::Completed;
}

// Step 4: the drives to search, in turn; a stopped search ends the loop.
SearchEnd SearchDrives(winsys::Window dialog, int listId, const Specification& spec, int& added) {
    if (spec.mode == DriveMode::Given || spec.mode == DriveMode::Network) {
        if (spec.drive == 0 || SelectDrive(spec.drive)) {
            return SearchDrive(dialog, listId, spec, added);
        }
        ShowBox("Unable to access drive.  Perhaps you specified an incorrect drive letter.");
        return SearchEnd::Completed;
    }
    if (spec.mode == DriveMode::AllDrives) {
        for (int drive = kFirstSearchedDrive; drive <= kLastDrive; ++drive) {
            // A drive that is not ready is passed over without a box here, since the user did not
            // name it; in a drive list it is reported.
            if (!SelectDrive(drive)) {
                continue;
            }
            if (const SearchEnd end = SearchDrive(dialog, listId, spec, added);
                end != SearchEnd::Completed) {
                return end;
            }
        }
        return SearchEnd::Completed;
    }
    for (char letter : spec.driveList) {
        // Each character before the colon is taken as a drive letter. With "DQ" and no drive Q:,
        // D: is searched, Q: gives a box and the loop goes on.
        if (!SelectDrive(platform::DriveNumber(letter))) {
            ShowBox(FormatDrive("Error accessing drive %c:", letter));
            continue;
        }
        if (const SearchEnd end = SearchDrive(dialog, listId, spec, added);
            end != SearchEnd::Completed) {
            return end;
        }
    }
    return SearchEnd::Completed;
}

} // namespace

// Returns how many entries were added, also when the search stopped early. The list is not emptied
// here, so matches join whatever it already holds.
int FileSearch(const std::string& fileSpec, winsys::Window dialog, int listId) {
    hostlib::WatchForCancel(dialog);
    const int rememberedDrive = platform::CurrentDrive();
    std::string rest;
    Specification spec = ReadDrives(fileSpec, rest);
    ReadPath(rest, spec);
    hostlib::ShowStatus(dialog,
                        Format("Searching for %s ...                       ", spec.searched));

    int added = 0;
    const SearchEnd end = SearchDrives(dialog, listId, spec, added);
    switch (end) {
    case SearchEnd::Completed:
        hostlib::ShowStatus(dialog, "File List Completed... ");
        break;
    case SearchEnd::Stopped:
        hostlib::ShowStatus(dialog, "Search Aborted... ");
        break;
    case SearchEnd::ListFull:
        hostlib::ShowStatus(dialog, "Search Aborted... WX Listbox capacity exceeded. ");
        break;
    }
    // SelectDrive changes the current drive of the whole process, so it is put back however the
    // search ended.
    platform::SetCurrentDrive(rememberedDrive);
    return added;
}

} // namespace upload
