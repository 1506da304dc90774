// The search lists of the environment: DPATH, PATH and LIBPATH of any text
// (DOS directories separated by ';', or host directories separated by ':')
// and any file or module name looked up along them.  Checked besides crashes
// and sanitizer reports: what is found is a qualified DOS path of a regular
// file (a host path of one for a module), and the buffer form gives the
// same answer or refuses a buffer too small, leaving it an empty string.

#include "platform/dosfs.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kMaxListBytes = 256;
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxBufferSize = 96;

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The scratch tree, removed at exit (kept on the heap, so it outlives the
// exit handler that removes it).
const std::string& Base() {
    static const std::string* base = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-search-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Base(), ignored);
        });
        return new std::string(pattern);
    }();
    return *base;
}

// C: and D: with a few directories holding the names looked up most: a
// control file in two places, a directory with a file's name, and a module.
void MakeTree() {
    const std::string c = Base() + "/c";
    const std::string d = Base() + "/d";
    for (const std::string& dir :
         {c + "/ONE", c + "/Two", c + "/SUB/DEEP", c + "/DIR.CTL", d + "/Lists", d + "/LIB"}) {
        std::filesystem::create_directories(dir);
    }
    for (const std::string& file :
         {c + "/ONE/TALVORN.CTL", c + "/Two/talvorn.ctl", c + "/SUB/DEEP/X.TXT", c + "/X.TXT",
          d + "/Lists/ITEM.LST", d + "/LIB/libfuzzmod.so"}) {
        std::ofstream(file) << "x";
    }
    const std::string drives = "C=" + c + ";D=" + d + ";Z=";
    ::setenv("TALVORN_DRIVES", drives.c_str(), 1);
    platform::ReloadDriveMap();
}

void CheckFound(const std::string& found) {
    std::string qualified;
    Check(platform::QualifyPath(found, qualified) == platform::kOk && qualified == found);
    platform::FileInfo info;
    Check(platform::QueryPathInfo(found, info) == platform::kOk);
    Check((info.attributes & platform::kAttrDirectory) == 0);
}

void CheckBufferForm(const char* variable, const std::string& name, bool currentDirFirst,
                     platform::Rc rc, const std::string& found, std::size_t size) {
    std::vector<char> buffer(size + 1, '#');
    const platform::Rc bufferRc =
        platform::SearchPath(variable, name, currentDirFirst, buffer.data(), size);
    Check(buffer[size] == '#'); // nothing past the size given
    if (rc != platform::kOk) {
        Check(bufferRc == rc && (size == 0 || buffer[0] == '\0'));
    } else if (found.size() < size) {
        Check(bufferRc == platform::kOk && found == buffer.data());
    } else {
        Check(bufferRc == platform::kBufferOverflow && (size == 0 || buffer[0] == '\0'));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool ready = (MakeTree(), true);
    (void)ready;
    FuzzedDataProvider input(bytes, size);
    const bool currentDirFirst = input.ConsumeBool();
    const std::size_t bufferSize = input.ConsumeIntegralInRange<std::size_t>(0, kMaxBufferSize);
    const std::string dpath = input.ConsumeRandomLengthString(kMaxListBytes);
    const std::string path = input.ConsumeRandomLengthString(kMaxListBytes);
    const std::string name = input.ConsumeRandomLengthString(kMaxNameBytes);
    if (dpath.find('\0') != std::string::npos || path.find('\0') != std::string::npos) {
        return 0; // an environment value ends at its first NUL
    }
    ::setenv("DPATH", dpath.c_str(), 1);
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("LIBPATH", dpath.c_str(), 1);

    for (const char* variable : {"DPATH", "PATH"}) {
        std::string found;
        const platform::Rc rc = platform::SearchPath(variable, name, currentDirFirst, found);
        if (rc == platform::kOk) {
            CheckFound(found);
        } else {
            Check(found.empty());
        }
        CheckBufferForm(variable, name, currentDirFirst, rc, found, bufferSize);
    }

    std::string module;
    if (platform::FindModule(name, module) == platform::kOk) {
        struct stat info {};
        Check(::stat(module.c_str(), &info) == 0 && S_ISREG(info.st_mode));
    }
    return 0;
}
