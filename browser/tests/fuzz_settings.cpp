// The browser's settings as read back from the user profile: each of its
// keys holds any bytes or is missing.  Checked besides crashes and sanitizer
// reports: the values read are within their limits, and settings saved and
// loaded again are the settings that were loaded.

#include "browser/core/settings.h"
#include "browser/core/window_data.h"
#include "browser/tests/fuzz_scratch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using browser::fuzzing::Check;

// Feeds fuzzer bytes through the browser's settings keys and checks a load, save and load again.
// Each input empties the user profile, writes a chosen subset of the keys and loads them into a
// Loaded; CheckLimits examines it, Save writes it back and SameLoaded compares it with a second
// load. Load and Save both go through the one object behind browser::Settings(), so a Loaded holds
// copies that the next load cannot overwrite. The scratch drive has to be set up before the user
// profile is asked for.
constexpr const char* kKeys[] = {"INITDATA",    "AUTODATA",      "SUBJECTDLG",
                                 "ForaListDlg", "AvForaListDlg", "ForaIniPath",
                                 "DEFDATA",     "CONNECT",       "SIGLINE"};
constexpr std::size_t kMaxValueBytes = 320;
constexpr browser::ScreenSize kScreen{1024, 768};

// N is deduced from the field itself, so the bound cannot drift from the buffer size. strnlen
// gives N when no terminator lies inside: an 8-byte field passes with up to 7 characters and traps
// with 8.
template <std::size_t N> void CheckEnded(const char (&field)[N]) {
    Check(::strnlen(field, N) < N);
}

struct Loaded {
    browser::WindowSettings defaults;
    int listDialog[4] = {};
    int availableDialog[5] = {};
    std::string profileFileName;
    bool defData = false;
    int connect = 0;
    std::string signature;
};

Loaded Load() {
    browser::ProcessSettings& settings = browser::Settings();
    browser::LoadSettings(settings, kScreen, nullptr);
    Loaded loaded;
    loaded.defaults = settings.Defaults;
    // Works on the copy just taken, so Defaults has to be copied first.
    loaded.defData = browser::ReadDefData(loaded.defaults);
    std::memcpy(loaded.listDialog, settings.ForaListDlg, sizeof loaded.listDialog);
    std::memcpy(loaded.availableDialog, settings.AvForaListDlg, sizeof loaded.availableDialog);
    loaded.profileFileName = settings.ProfileFileName;
    loaded.connect = browser::ReadConnect();
    loaded.signature = browser::ReadSigLine();
    return loaded;
}

void Save(const Loaded& loaded) {
    browser::ProcessSettings& settings = browser::Settings();
    settings.Defaults = loaded.defaults;
    std::memcpy(settings.ForaListDlg, loaded.listDialog, sizeof loaded.listDialog);
    std::memcpy(settings.AvForaListDlg, loaded.availableDialog, sizeof loaded.availableDialog);
    settings.ProfileFileName = loaded.profileFileName;
    // SaveSettings takes the shared object, so the fields above must be assigned before it. The
    // connect value and the signature have writers of their own.
    browser::SaveSettings(settings);
    browser::WriteConnect(loaded.connect);
    browser::WriteSigLine(loaded.signature);
}

void CheckLimits(const Loaded& loaded) {
    const browser::WindowSettings& s = loaded.defaults;
    Check(s.cx >= browser::kMinimumFrameWidth && s.cy >= browser::kMinimumFrameHeight);
    // SameDefData later runs strcmp over these three fields, which needs the terminators checked
    // here.
    CheckEnded(s.EditorSpec);
    CheckEnded(s.AppendDir);
    CheckEnded(s.ForaDir);
    Check(loaded.profileFileName.size() <= browser::kProfileNameLength);
    Check(loaded.signature.size() <= browser::kSignatureLength);
    Check(loaded.connect >= INT16_MIN && loaded.connect <= INT16_MAX);
}

// DEFDATA keeps its three words only when none is empty (an empty word
// leaves no trace in the text).
bool SameDefData(const browser::WindowSettings& a, const browser::WindowSettings& b) {
    return std::strcmp(a.EditorSpec, b.EditorSpec) == 0 &&
           std::strcmp(a.AppendDir, b.AppendDir) == 0 && std::strcmp(a.ForaDir, b.ForaDir) == 0;
}

bool SameLoaded(const Loaded& a, const Loaded& b) {
    browser::WindowSettings left = a.defaults;
    browser::WindowSettings right = b.defaults;
    // Decided by the first load alone. With AppendDir empty the words are not compared at all,
    // while the other settings still are.
    const bool wordsKept =
        left.EditorSpec[0] != '\0' && left.AppendDir[0] != '\0' && left.ForaDir[0] != '\0';
    if (wordsKept && !SameDefData(left, right)) {
        return false;
    }
    // The words are compared or excused by now. Zeroing them in the local copies keeps them, and
    // leftover bytes behind their terminators, out of the memcmp below.
    for (browser::WindowSettings* s : {&left, &right}) {
        std::memset(s->EditorSpec, 0, sizeof s->EditorSpec);
        std::memset(s->AppendDir, 0, sizeof s->AppendDir);
        std::memset(s->ForaDir, 0, sizeof s->ForaDir);
    }
    return std::memcmp(&left, &right, sizeof left) == 0 &&
           std::memcmp(a.listDialog, b.listDialog, sizeof a.listDialog) == 0 &&
           std::memcmp(a.availableDialog, b.availableDialog, sizeof a.availableDialog) == 0 &&
           a.profileFileName == b.profileFileName && a.connect == b.connect &&
           a.signature == b.signature;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // The static initializer runs once per process, on the first input; the comma expression only
    // gives it a value.
    static const bool ready = (browser::fuzzing::SetUpScratchDrive(), true);
    (void)ready;
    FuzzedDataProvider input(bytes, size);
    platform::Profile& user = platform::UserProfile();
    Check(user.isOpen());
    // The profile outlives a single input. Without this, keys of an earlier input would show up
    // here and a failure could not be repeated from its input alone.
    browser::fuzzing::EmptyProfile(user);
    for (const char* key : kKeys) {
        // False leaves the key missing. Exhausted input also gives false, so an empty input tests
        // a profile without any of the keys.
        if (input.ConsumeBool()) {
            const std::string value = input.ConsumeRandomLengthString(kMaxValueBytes);
            user.writeData(browser::kSettingsApplication, key, value.data(), value.size());
        }
    }

    const Loaded first = Load();
    CheckLimits(first);
    Save(first);
    const Loaded second = Load();
    Check(SameLoaded(first, second));
    return 0;
}
