// Drive map, current drive and per-drive current directories.

#include "platform/dosfs.h"
#include "platform/dosfs_internal.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace dosfs {
namespace {

// Keeps a process-wide table from DOS drive numbers to host directories, with the current drive
// and one current directory per drive. The first State() call fills it from built-in defaults,
// then the map file, then an environment variable, where a later source overrides an earlier one,
// and finally takes the current drive from the host working directory. The public functions reach
// the table under StateMutex, directly or through MappedDrive, and hand out copies, so results
// stay valid after the lock is gone. SetCurrentDrive and ChangeDir also move the host working
// directory.
constexpr int kDriveC = 3;
constexpr char kDrivesVariable[] = "TALVORN_DRIVES";
constexpr char kDrivesFileName[] = "drives.conf";
// Blanks around the parts of a drive map entry (a line of the map file).
constexpr std::string_view kEntryBlanks = " \t\r\n";

struct DriveSlot {
    bool mapped = false;
    std::string root;
    std::string label;
    // Components below the root of the drive, outermost first; an empty vector means the root
    // itself.
    std::vector<std::string> currentDir;
};

struct NamespaceState {
    bool loaded = false;
    // Slot 0 belongs to no drive: callers pass 0 for the current drive, and EffectiveDrive
    // replaces it before the array is indexed.
    std::array<DriveSlot, kDriveCount + 1> drives; // index 1 = A:
    // May name an unmapped drive, because TakeWorkingDirectory falls back to C: when nothing is
    // mapped. Code that uses it still has to test the slot's mapped flag.
    int currentDrive = kDriveC;
};

// Recursive, because SetCurrentDrive, ChangeDir and the load itself hold it while they call path
// functions, which may come back here for a drive root or a current directory.
std::recursive_mutex& StateMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Gives the table without loading it; the caller must hold StateMutex. Apart from State() itself,
// only ReloadDriveMap uses it directly, since it loads the map in any case.
NamespaceState& RawState() {
    static NamespaceState state;
    return state;
}

// Only an absolute path is taken from the variable. Unset, empty or relative values, such as
// "data", give the fallback.
std::string EnvironmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : fallback;
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? std::string(home) : std::string("/");
}

// With HOME=/home/u and no XDG_DATA_HOME this starts from /home/u/.local/share/talvorn/c. It is
// normalised like the roots in the slots, because LoadDriveMap compares the two as strings.
std::string DefaultCRoot() {
    const std::string dataHome = EnvironmentOr("XDG_DATA_HOME", HomeDirectory() + "/.local/share");
    return NormaliseHostPath(dataHome + "/talvorn/c");
}

std::string DrivesFilePath() {
    const std::string configHome = EnvironmentOr("XDG_CONFIG_HOME", HomeDirectory() + "/.config");
    return configHome + "/talvorn/" + kDrivesFileName;
}

// Creates a directory and its parents; failures show up later as a drive
// that is not ready.
void MakeDirectories(const std::string& hostPath) {
    std::string partial;
    std::size_t position = 0;
    while (position != std::string::npos) {
        // Searching from position + 1 skips the leading slash. For "/a/b" the first round finds 2
        // and makes "/a"; the second finds nothing, so substr yields the whole "/a/b" and the loop
        // ends.
        position = hostPath.find('/', position + 1);
        partial = hostPath.substr(0, position);
        if (!partial.empty()) {
            ::mkdir(partial.c_str(), 0777);
        }
    }
}

// One entry: "C=/dir", "C: = /dir | LABEL", "D=" (unmaps D:).
void ApplyEntry(NamespaceState& state, std::string_view entry) {
    const std::string text = Trim(entry, kEntryBlanks);
    if (text.empty() || text[0] == '#') {
        return;
    }
    const auto equals = text.find('=');
    if (equals == std::string::npos) {
        return;
    }
    std::string letterPart = Trim(std::string_view(text).substr(0, equals), kEntryBlanks);
    if (letterPart.size() == 2 && letterPart[1] == ':') {
        letterPart.pop_back();
    }
    // DriveNumber gives 0 for anything but a letter, so entries such as "CD=/x" and "1=/x" are
    // ignored and leave the map as it was.
    const int drive = letterPart.size() == 1 ? DriveNumber(letterPart[0]) : 0;
    if (drive == 0) {
        return;
    }
    std::string value = std::string(std::string_view(text).substr(equals + 1));
    std::string label;
    // The label is cut off before the directory is trimmed: " /dir | WORK" gives the label "WORK"
    // and then the directory "/dir". Without a bar the label stays empty, which also clears a
    // label set by an earlier entry for the same drive.
    if (const auto bar = value.find('|'); bar != std::string::npos) {
        label =
            Trim(std::string_view(value).substr(bar + 1), kEntryBlanks).substr(0, kMaxVolumeLabel);
        value.erase(bar);
    }
    std::string directory = Trim(value, kEntryBlanks);
    DriveSlot& slot = state.drives[drive];
    if (directory.empty()) {
        slot = DriveSlot{};
        return;
    }
    // Only the user's own home is expanded. A form like "~name" keeps its tilde and is then
    // dropped by the test for a leading slash.
    if (directory == "~" || directory.starts_with("~/")) {
        directory = HomeDirectory() + directory.substr(1);
    }
    if (directory[0] != '/') {
        return; // relative directories would change meaning with the working directory
    }
    slot.mapped = true;
    slot.root = NormaliseHostPath(directory);
    slot.label = label;
}

void ApplyList(NamespaceState& state, std::string_view list, char separator) {
    std::size_t start = 0;
    // A separator at the very end leaves start equal to the size, where substr is still valid and
    // gives an empty entry that ApplyEntry skips. "C=/a;" has size 5: the first entry ends at 4,
    // and the second starts at 5.
    while (start <= list.size()) {
        const auto end = list.find(separator, start);
        const auto length = end == std::string_view::npos ? std::string_view::npos : end - start;
        ApplyEntry(state, list.substr(start, length));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
}

// The current drive and directory follow the host working directory.
void TakeWorkingDirectory(NamespaceState& state) {
    for (auto& slot : state.drives) {
        slot.currentDir.clear();
    }
    // This choice holds only if the working directory has no DOS path: C: if mapped, else the
    // lowest mapped drive, else C: although it is unmapped.
    state.currentDrive = state.drives[kDriveC].mapped ? kDriveC : 0;
    if (state.currentDrive == 0) {
        for (int drive = 1; drive <= kDriveCount; ++drive) {
            if (state.drives[drive].mapped) {
                state.currentDrive = drive;
                break;
            }
        }
    }
    if (state.currentDrive == 0) {
        state.currentDrive = kDriveC;
    }
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        return;
    }
    std::string dosPath;
    DosPath parsed;
    if (DosPathFromHost(buffer, dosPath) == kOk && ParseDosPath(dosPath, parsed) == kOk) {
        state.currentDrive = parsed.drive;
        state.drives[parsed.drive].currentDir = parsed.components;
    }
}

void LoadDriveMap(NamespaceState& state) {
    state.drives = {};
    // Set before the work is done, so that a call into State() during the load sees the table as
    // built so far instead of starting a second load.
    state.loaded = true;
    const std::string defaultC = DefaultCRoot();
    // The defaults go in first and through the same parser, so a later "C=" or "Z=" in the file or
    // the variable can replace or unmap them.
    ApplyEntry(state, "C=" + defaultC);
    ApplyEntry(state, "Z=/");

    // Plain stdio: the first stream of a process costs more than the file.
    if (std::FILE* file = std::fopen(DrivesFilePath().c_str(), "r")) {
        std::string line;
        for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            ApplyEntry(state, line);
            line.clear();
        }
        // The last line may lack its newline and would otherwise be lost.
        if (!line.empty())
            ApplyEntry(state, line);
        std::fclose(file);
    }
    if (const char* variable = std::getenv(kDrivesVariable); variable != nullptr) {
        ApplyList(state, variable, ';');
    }
    // The directory is created only while C: still points at the default; a root chosen by the
    // user is left alone.
    if (state.drives[kDriveC].mapped && state.drives[kDriveC].root == defaultC) {
        MakeDirectories(defaultC);
    }
    // Must come last, as turning the host directory into a DOS path depends on the finished map.
    TakeWorkingDirectory(state);
}

NamespaceState& State() {
    NamespaceState& state = RawState();
    if (!state.loaded) {
        LoadDriveMap(state);
    }
    return state;
}

int EffectiveDrive(const NamespaceState& state, int driveNumber) {
    return driveNumber == 0 ? state.currentDrive : driveNumber;
}

bool ValidDriveNumber(int driveNumber) {
    return driveNumber >= 0 && driveNumber <= kDriveCount;
}

// A missing root counts as a drive that is not ready. Anything else that keeps it from being
// listed and entered, such as a plain file or missing permissions, is reported as kSectorNotFound.
Rc ProbeRoot(const std::string& root) {
    struct stat status {};
    if (::stat(root.c_str(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? kNotReady : kSectorNotFound;
    }
    if (!S_ISDIR(status.st_mode)) {
        return kSectorNotFound;
    }
    if (::access(root.c_str(), R_OK | X_OK) != 0) {
        return kSectorNotFound;
    }
    return kOk;
}

} // namespace

// Copies the slot out under the lock and touches neither output on failure. Drive 0 means the
// current one. It does not look at the disk; that is left to ProbeRoot.
bool MappedDrive(int driveNumber, std::string& hostRoot, std::string& label) {
    std::lock_guard lock(StateMutex());
    NamespaceState& state = State();
    if (!ValidDriveNumber(driveNumber)) {
        return false;
    }
    const DriveSlot& slot = state.drives[EffectiveDrive(state, driveNumber)];
    if (!slot.mapped) {
        return false;
    }
    hostRoot = slot.root;
    label = slot.label;
    return true;
}

Rc ReadyDriveRoot(int driveNumber, std::string& hostRoot) {
    std::string label;
    if (!MappedDrive(driveNumber, hostRoot, label)) {
        return kInvalidDrive;
    }
    return ProbeRoot(hostRoot);
}

std::vector<std::string> CurrentDirComponents(int driveNumber) {
    std::lock_guard lock(StateMutex());
    NamespaceState& state = State();
    if (!ValidDriveNumber(driveNumber)) {
        return {};
    }
    return state.drives[EffectiveDrive(state, driveNumber)].currentDir;
}

} // namespace dosfs

using dosfs::StateMutex;

// Also resets the current drive and every current directory, because the load starts from empty
// slots.
void ReloadDriveMap() {
    std::lock_guard lock(StateMutex());
    dosfs::LoadDriveMap(dosfs::RawState());
}

std::vector<DriveMapping> DriveMap() {
    std::lock_guard lock(StateMutex());
    auto& state = dosfs::State();
    std::vector<DriveMapping> mappings;
    for (int drive = 1; drive <= kDriveCount; ++drive) {
        const auto& slot = state.drives[drive];
        if (slot.mapped) {
            mappings.push_back({static_cast<char>('A' + drive - 1), slot.root, slot.label});
        }
    }
    return mappings;
}

// Bit 0 is A:. With only C: and Z: mapped, bits 2 and 25 are set, which gives 0x2000004.
std::uint32_t LogicalDriveMap() {
    std::lock_guard lock(StateMutex());
    auto& state = dosfs::State();
    std::uint32_t bits = 0;
    for (int drive = 1; drive <= kDriveCount; ++drive) {
        if (state.drives[drive].mapped) {
            bits |= std::uint32_t{1} << (drive - 1);
        }
    }
    return bits;
}

int DriveNumber(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        return letter - 'a' + 1;
    }
    if (letter >= 'A' && letter <= 'Z') {
        return letter - 'A' + 1;
    }
    return 0;
}

Rc CheckDrive(int driveNumber) {
    std::string root;
    return dosfs::ReadyDriveRoot(driveNumber, root);
}

Rc DriveRoot(int driveNumber, std::string& hostRoot) {
    std::string label;
    return dosfs::MappedDrive(driveNumber, hostRoot, label) ? kOk : kInvalidDrive;
}

// The label is returned only for a drive that can be used: it comes back empty when the drive is
// unmapped or the probe of its root fails.
Rc QueryVolumeLabel(int driveNumber, std::string& label) {
    std::string root;
    if (!dosfs::MappedDrive(driveNumber, root, label)) {
        label.clear();
        return kInvalidDrive;
    }
    const Rc rc = dosfs::ProbeRoot(root);
    if (rc != kOk) {
        label.clear();
    }
    return rc;
}

Rc QueryVolumeLabel(int driveNumber, char* buffer, std::size_t size) {
    std::string label;
    const Rc rc = QueryVolumeLabel(driveNumber, label);
    if (rc != kOk) {
        return rc;
    }
    return dosfs::CopyOut(label, buffer, size);
}

int CurrentDrive() {
    std::lock_guard lock(StateMutex());
    return dosfs::State().currentDrive;
}

Rc SetCurrentDrive(int driveNumber) {
    std::lock_guard lock(StateMutex());
    auto& state = dosfs::State();
    // Unlike the query functions, this one does not accept 0 for the current drive.
    if (driveNumber < 1 || driveNumber > kDriveCount || !state.drives[driveNumber].mapped) {
        return kInvalidDrive;
    }
    state.currentDrive = driveNumber;
    // Keep the host working directory with the new drive when it can be reached.
    dosfs::DosPath path{driveNumber, state.drives[driveNumber].currentDir};
    dosfs::ResolvedPath resolved;
    if (dosfs::Resolve(path, resolved) == kOk && resolved.exists) {
        (void)::chdir(resolved.host.c_str());
    }
    return kOk;
}

// The result has no drive letter and no leading backslash: the components GAMES and SAVE give
// "GAMES\SAVE", and the root gives an empty string.
Rc QueryCurrentDir(int driveNumber, std::string& dir) {
    dir.clear();
    const Rc rc = CheckDrive(driveNumber);
    if (rc != kOk) {
        return rc;
    }
    for (const auto& component : dosfs::CurrentDirComponents(driveNumber)) {
        if (!dir.empty()) {
            dir += '\\';
        }
        dir += component;
    }
    return kOk;
}

Rc QueryCurrentDir(int driveNumber, char* buffer, std::size_t size, std::size_t* needed) {
    std::string dir;
    const Rc rc = QueryCurrentDir(driveNumber, dir);
    if (rc != kOk) {
        return rc;
    }
    // Counts the terminating zero and is set before the copy, so the caller has it whatever
    // CopyOut returns.
    if (needed != nullptr) {
        *needed = dir.size() + 1;
    }
    return dosfs::CopyOut(dir, buffer, size);
}

Rc ChangeDir(std::string_view dosPath) {
    std::lock_guard lock(StateMutex());
    dosfs::DosPath path;
    dosfs::ResolvedPath resolved;
    const Rc rc = dosfs::ResolveDirectory(dosPath, dosfs::FollowLinks::Yes, path, resolved);
    if (rc != kOk) {
        return rc;
    }
    auto& state = dosfs::State();
    // The host directory moves only when the path is on the current drive; for another drive the
    // new directory is just remembered. It happens before the table changes, so a failed chdir
    // leaves the old directory in place.
    if (path.drive == state.currentDrive && ::chdir(resolved.host.c_str()) != 0) {
        return RcFromErrno(errno);
    }
    std::vector<std::string> dosNames;
    // The names come from the resolved path, not from the text the caller passed.
    for (const auto& name : resolved.names) {
        dosNames.push_back(dosfs::DosNameOf(name));
    }
    state.drives[path.drive].currentDir = std::move(dosNames);
    return kOk;
}

} // namespace platform
