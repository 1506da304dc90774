// tvforum subjects: the subject list of a forum, as the subject list dialog
// fills it.

#include "browser/tools/tvforum.h"

#include "browser/core/subjects.h"

#include <cstdio>
#include <ostream>

namespace tvforum {

// Prints the subjects of one forum with their counts and first lines, then the total. The --sorted
// switch may stand anywhere; every other word counts as a file, and exactly one is required. The
// order comes from BuildSubjectList.
int CommandSubjects(const Arguments& args, std::ostream& out, std::ostream& err) {
    bool sorted = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (arg == "--sorted") {
            sorted = true;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 1) {
        err << "usage: tvforum subjects FILE [--sorted]\n";
        return kExitUsage;
    }
    std::unique_ptr<LoadedForum> forum = LoadForumArgument(files[0], err);
    if (!forum) {
        return kExitFailed;
    }
    std::vector<browser::SubjectItem> items = browser::BuildSubjectList(*forum->window, sorted);
    for (const browser::SubjectItem& item : items) {
        char numbers[32];
        // A count of 3 and a first line of 11 give "   3     12 ". Two int values of full length
        // still fit the buffer.
        std::snprintf(numbers, sizeof numbers, "%4d %6d ", item.count, item.firstLine + 1);
        out << numbers << ForTerminal(item.text) << "\n";
    }
    out << items.size() << " Subjects.\n";
    return kExitOk;
}

} // namespace tvforum
