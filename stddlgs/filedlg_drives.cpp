// Drives of the file dialog: the drive table, the remembered directory of
// each drive and network name, volume labels, the readiness check with its
// messages, and the switch to another drive.

#include "stddlgs/filedlg_internal.h"

#include "stddlgs/nls.h"

#include "platform/dosfs.h"
#include "platform/errors.h"
#include "winsys/dialog.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <cstdio>
#include <cstring>

namespace stddlgs {

namespace {

using namespace winsys;

constexpr std::size_t kVolumeLabelBuffer = 17;
constexpr int kDriveA = 1;
constexpr int kDriveB = 2;

// Either slash is accepted in either place, so "\\srv" and "/\srv" both pass. An empty name is
// rejected at its terminator, before name[1] is read.
bool isNetworkName(const char* name) {
    return (name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/');
}

// Replaces "%1" and "%2" by what the dialog answers to the substitute-string
// message, so a caller's procedure may change them.
std::string substitute(Window dialog, std::string text) {
    // "%1" is handled before "%2", and only the first occurrence of each. A "%2" inside the value
    // put in for "%1" is therefore replaced in the second pass. A marker that does not occur sends
    // no message.
    for (int which = 1; which <= 2; ++which) {
        const std::string marker = "%" + std::to_string(which);
        const auto at = text.find(marker);
        if (at == std::string::npos)
            continue;
        const auto* value = toPointer<const char>(send(dialog, msg::SubstituteString, which, 0));
        text.replace(at, marker.size(), value != nullptr ? value : "");
    }
    return text;
}

std::string notificationTitle(Window dialog) {
    const FILEDIALOGREC* record = RecordOf(dialog);
    const bool saveAs = record != nullptr && (record->flStyle & FD_SAVE_AS) != 0;
    return LibraryString(saveAs ? ids::SaveAsNotification : ids::OpenNotification);
}

int driveMessageFor(platform::Rc rc) {
    switch (rc) {
    case platform::kInvalidDrive:
        return ids::DriveInvalid;
    case platform::kNotReady:
        return ids::DriveNotReady;
    case platform::kSectorNotFound:
        return ids::DiskUnreadable;
    case platform::kDriveLocked:
        return ids::DriveLocked;
    default:
        return ids::DiskError;
    }
}

// The drive answers a current-directory query (a one-byte buffer is enough
// to know: too small a buffer means the drive itself is fine).
platform::Rc probeDrive(int drive) {
    char buffer[1];
    const platform::Rc rc = platform::QueryCurrentDir(drive, buffer, sizeof buffer);
    return rc == platform::kBufferOverflow ? platform::kOk : rc;
}

// 0 can stand for "no letter drive" because entry 0 of the drive table is unused. The present flag
// is dropped, so a letter without a drive still gives its index.
int letterDrive(const FILEDLGINST& inst, const char* name) {
    int index = 0;
    bool present = false;
    return LookUpDrive(inst, name, &index, &present) == 1 ? index : 0;
}

// The two results differ on purpose: *address is null when the name is in neither table, while the
// returned text is also null when a known drive has nothing stored yet. RememberDirectory needs
// the address in that second case to store the first directory.
char* slotDirectory(FILEDLGINST& inst, const char* driveName, std::uint32_t** address) {
    int index = 0;
    bool flag = false;
    switch (LookUpDrive(inst, driveName, &index, &flag)) {
    case 1:
        *address = &inst.aDrive[index].pszCurDir;
        break;
    case 2:
        *address = &inst.aNetDrive[index].pszCurDir;
        break;
    default:
        *address = nullptr;
        return nullptr;
    }
    return SpaceAs<char>(**address);
}

} // namespace

// A return of 1 says only that the text is a drive letter; the flag tells whether the drive
// exists. On 0 neither output is written, so callers initialise both.
int LookUpDrive(const FILEDLGINST& inst, const char* text, int* index, bool* flag) {
    for (int drive = 1; drive < kDriveSlots; ++drive) {
        if (CompareNoCase(text, inst.aDrive[drive].szText) == 0) {
            *index = drive;
            *flag = inst.aDrive[drive].fPresent != 0;
            return 1;
        }
    }
    // Network slots count from 0, so index 0 is a valid result here, unlike for letters. An unused
    // slot is passed over whatever its name field holds.
    for (int slot = 0; slot < kNetSlots; ++slot) {
        if (inst.aNetDrive[slot].fUsed != 0 &&
            CompareNoCase(text, inst.aNetDrive[slot].szName) == 0) {
            *index = slot;
            *flag = true;
            return 2;
        }
    }
    return 0;
}

std::string CurrentDirOfDrive(int drive) {
    std::string directory;
    if (platform::QueryCurrentDir(drive, directory) != platform::kOk || directory.empty())
        return "\\";
    const std::string result = "\\" + directory + "\\";
    // A directory of up to 252 characters fits: two backslashes and the terminator make 255. A
    // longer one gives the root, since a cut path would name a different directory.
    return result.size() + 1 > kTextBuffer ? "\\" : result;
}

const char* RememberedDirectory(const FILEDLGINST& inst, const char* driveName) {
    std::uint32_t* address = nullptr;
    // The cast only satisfies slotDirectory, which hands out a writable address; nothing is
    // written here. The text returned may lie in the dialog's space, where RememberDirectory frees
    // it when it stores a different directory.
    const char* directory = slotDirectory(const_cast<FILEDLGINST&>(inst), driveName, &address);
    return directory != nullptr && directory[0] != '\0' ? directory : "\\";
}

void RememberDirectory(FILEDLGINST& inst, const char* driveName, const char* directory) {
    std::uint32_t* address = nullptr;
    const char* current = slotDirectory(inst, driveName, &address);
    // The equality test also covers a caller passing the stored text itself, which would otherwise
    // be freed before it is copied.
    if (address == nullptr || (current != nullptr && std::strcmp(current, directory) == 0))
        return;
    SpaceFree(inst, *address);
    *address = SpaceCopy(inst, directory);
}

QualifyContext QualifyContextOf(const FILEDLGINST& inst) {
    QualifyContext context;
    context.currentDrive = inst.szDrive;
    // The lambda holds the instance by reference, so the context must not outlive it. Directories
    // remembered later are seen by later lookups.
    context.rememberedDirectory = [&inst](const char* drive) {
        return RememberedDirectory(inst, drive);
    };
    return context;
}

bool RefreshVolumeLabel(FILEDLGINST& inst, int drive) {
    DriveEntry& entry = inst.aDrive[drive];
    char label[kVolumeLabelBuffer] = "";
    const bool read = platform::QueryVolumeLabel(drive, label, sizeof label) == platform::kOk;
    const char* stored = SpaceAs<char>(entry.pszLabel);
    // No stored label and an empty label count as the same, so an unlabelled drive does not report
    // a change.
    const bool differs = stored == nullptr ? label[0] != '\0' : std::strcmp(stored, label) != 0;
    // The shortcut needs a successful read. For A: and B:, and after a failed read, the stored
    // label is always freed, and it is copied anew only if a non-empty one was read.
    if (!differs && read && drive != kDriveA && drive != kDriveB)
        return false;
    SpaceFree(inst, entry.pszLabel);
    if (read && label[0] != '\0')
        entry.pszLabel = SpaceCopy(inst, label);
    return differs;
}

void FillDriveTable(FILEDLGINST& inst, bool preloadVolumes) {
    const std::uint32_t map = platform::LogicalDriveMap();
    for (int drive = 1; drive < kDriveSlots; ++drive) {
        DriveEntry& entry = inst.aDrive[drive];
        entry.szText[0] = static_cast<char>('A' + drive - 1);
        entry.szText[1] = ':';
        entry.szText[2] = '\0';
        // Bit 0 of the map is A:, so drive 3 (C:) is tested with bit 2.
        entry.fPresent = (map >> (drive - 1)) & 1u ? 1 : 0;
        // Without preloading no drive is queried for its directory or label here; SwitchDrive asks
        // for them when the user gets to the drive.
        if (preloadVolumes && entry.fPresent != 0) {
            SpaceFree(inst, entry.pszCurDir);
            entry.pszCurDir = SpaceCopy(inst, CurrentDirOfDrive(drive).c_str());
            RefreshVolumeLabel(inst, drive);
        }
    }
}

int CheckDriveReady(Window dialog, int drive) {
    FILEDLGINST* inst = InstanceOf(dialog);
    if (inst == nullptr)
        return 0;
    for (;;) {
        // The platform shows no hard-error pop-ups of its own, so there is
        // nothing to switch off around the probe.
        const platform::Rc rc = probeDrive(drive);
        if (rc == platform::kOk)
            return 1;
        // Drive and code are stored before substitute() sends its messages, so whoever answers
        // them can read the values of this failure.
        inst->iMsgDrive = static_cast<std::uint16_t>(drive);
        std::snprintf(inst->szMsgCode, sizeof inst->szMsgCode, "%d", rc);
        const Window owner = Initialising() ? static_cast<Window>(inst->hwndOwner) : dialog;
        if (rc == platform::kDiskChange) {
            // No drive letter shares its physical drive with another here:
            // OK simply probes again.
            const int answer = messageBox(owner, LibraryString(ids::SelectOkWhenReady),
                                          substitute(dialog, LibraryString(ids::InsertDiskette)),
                                          mb::OkCancel | mb::IconExclamation | mb::Moveable);
            if (answer != mbid::Ok)
                return 0;
            continue;
        }
        const int answer =
            messageBox(owner, substitute(dialog, LibraryString(driveMessageFor(rc))),
                       notificationTitle(dialog), mb::RetryCancel | mb::IconHand | mb::Moveable);
        // Any answer but Retry ends the loop, so a box that fails to appear cannot make it probe
        // forever.
        if (answer != mbid::Retry)
            return 0;
    }
}

int SwitchDrive(Window dialog, const char* name) {
    FILEDLGINST* inst = InstanceOf(dialog);
    if (inst == nullptr)
        return 2;
    // A local copy is kept because szDrive takes the new name before the drive is known to be
    // usable; the failure path restores it from here.
    char previous[kTextBuffer];
    SetText(previous, inst->szDrive);
    SetWithPrevious(inst->szDrive, inst->szDrivePrev, name);

    int index = 0;
    bool present = false;
    const int kind = LookUpDrive(*inst, name, &index, &present);
    // A name in network form is accepted even when it is in no slot, and network names are not
    // probed for readiness.
    const bool network = kind == 2 || (kind == 0 && isNetworkName(name));
    // The order matters: index is a drive number only when kind is 1, and an absent drive is
    // refused without prompting the user.
    const bool usable = network || (kind == 1 && present && CheckDriveReady(dialog, index) == 1);
    if (usable) {
        // Must come before szDir is overwritten below, as it still holds the directory of the
        // drive being left.
        RememberDirectory(*inst, previous, inst->szDir);
        if (network) {
            AddDriveEntry(dialog, name, true, -1);
        } else {
            // The drive as the table spells it ("c:" typed is C:).
            SetText(inst->szDrive, inst->aDrive[index].szText);
            inst->iCurDrive = static_cast<std::uint16_t>(index);
            if (RefreshVolumeLabel(*inst, index))
                AddDriveEntry(dialog, name, true, kReplaceOwnEntry);
        }
        SetText(inst->szDir, RememberedDirectory(*inst, name));
        // RememberedDirectory gives "\" both for a remembered root and for nothing stored. Only a
        // letter drive with nothing stored is asked for its current directory.
        if (!network && SpaceAs<char>(inst->aDrive[index].pszCurDir) == nullptr)
            SetText(inst->szDir, CurrentDirOfDrive(index).c_str());
        // With "C:" and "\DOCS\" the trial path is "C:\DOCS\*.*". If it is too long or does not
        // qualify, the new drive starts at its root.
        const std::string search = std::string(inst->szDrive) + inst->szDir + "*.*";
        std::string resolved;
        if (search.size() + 1 > kPathBuffer ||
            platform::QualifyPath(search, resolved) != platform::kOk)
            SetText(inst->szDir, "\\");
        RememberDirectory(*inst, name, inst->szDir);
        return 1;
    }
    // The drive cannot be used: back to the one before, if there was another.
    SetText(inst->szDrive, previous);
    // The name that failed is the drive already in use, so there is no other to return to.
    if (CompareNoCase(name, previous) == 0)
        return 2;
    // A previous network name gives 0 and leaves iCurDrive as it was.
    if (const int drive = letterDrive(*inst, previous); drive != 0)
        inst->iCurDrive = static_cast<std::uint16_t>(drive);
    return 0;
}

} // namespace stddlgs
