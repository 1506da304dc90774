// C:\TALVORN, the program directory of the suite on the user's drive C:, and
// its links to the installed files.

#include "platform/suite_directory.h"

#include "platform/dosfs.h"

#include <array>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The installed files of the suite that C:\TALVORN links to, named as they
// are where they are installed: the programs and their help libraries.
constexpr std::array<std::string_view, 8> kSuiteFiles = {"talvorn",    "tvupld",      "tvdnload",
                                                         "tvsendr",    "tvrecvr",     "TALVORN.HLP",
                                                         "TVUPLD.HLP", "TVDNLOAD.HLP"};

bool IsRegularFile(const std::string& hostPath) {
    struct stat status {};
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectory(const std::string& hostPath) {
    struct stat status {};
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool LinkPointsTo(const std::string& link, const std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    return length > 0 && static_cast<std::size_t>(length) < sizeof buffer &&
           std::string_view(buffer, static_cast<std::size_t>(length)) == target;
}

// Makes directory/name a link to target.  An entry that is no link is the
// user's own and stays; a link that points elsewhere (an earlier install) is
// pointed at target.
void LinkTo(const std::string& directory, const std::string& name, const std::string& target) {
    const std::string link = directory + "/" + name;
    struct stat status {};
    if (::lstat(link.c_str(), &status) == 0 &&
        (!S_ISLNK(status.st_mode) || LinkPointsTo(link, target)))
        return;
    // The new link is made under a name of its own and renamed over the old
    // one, so a program of the suite starting at the same moment finds one
    // or the other, never none.
    const std::string fresh = directory + "/." + name + "." + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0)
        return;
    if (::rename(fresh.c_str(), link.c_str()) != 0)
        ::unlink(fresh.c_str());
}

// The host path of C:\TALVORN, made when it is missing.
Rc PrepareSuiteDirectory(std::string& hostDirectory) {
    Rc rc = HostPath(kSuiteDirectory, hostDirectory);
    if (rc != kOk)
        return rc;
    if (IsDirectory(hostDirectory))
        return kOk;
    rc = MakeDir(kSuiteDirectory);
    if (rc != kOk)
        return rc;
    return HostPath(kSuiteDirectory, hostDirectory);
}

} // namespace

Rc SuiteProgramPathFor(std::string_view hostProgramPath, std::string& dosProgramPath) {
    const std::string program(hostProgramPath);
    const auto slash = program.rfind('/');
    if (slash == std::string::npos || slash + 1 == program.size())
        return kInvalidName;
    const std::string installDirectory = slash == 0 ? "/" : program.substr(0, slash);
    const std::string programName = program.substr(slash + 1);

    std::string suiteDirectory;
    if (PrepareSuiteDirectory(suiteDirectory) != kOk || suiteDirectory == installDirectory)
        return DosPathFromHost(program, dosProgramPath);

    for (std::string_view file : kSuiteFiles) {
        const std::string installed = installDirectory + "/" + std::string(file);
        if (IsRegularFile(installed))
            LinkTo(suiteDirectory, std::string(file), installed);
    }
    LinkTo(suiteDirectory, programName, program);
    // DOS names are upper case where the suite shows them.
    dosProgramPath = std::string(kSuiteDirectory) + "\\";
    for (char c : programName)
        dosProgramPath += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return kOk;
}

Rc SuiteProgramPath(std::string& dosProgramPath) {
    return SuiteProgramPathFor(ProgramPath(), dosProgramPath);
}

} // namespace platform
