// tvdemo: prepares a demonstration setup of the browser: the installation
// defaults and window placement in the user profile (only keys that are not
// there yet), the browser's profile file, the append directory, and reading
// positions for some fora, as if they had been read up to an append.
//
//   tvdemo [FORUM APPEND]...      FORUM a DOS path, APPEND counted from 1
//
// The drives, the user profile and the data directory come from the
// environment (TALVORN_DRIVES, XDG_CONFIG_HOME, XDG_DATA_HOME).

#include "browser/core/navigation.h"
#include "browser/core/position.h"
#include "browser/core/reader_load.h"
#include "browser/core/settings.h"
#include "browser/core/ui_sink.h"
#include "platform/dosfs.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kProfileFile = "C:\\TALVORN.INI";

void WriteWhenMissing(const char* key, const char* value) {
    platform::Profile& profile = platform::UserProfile();
    if (!profile.hasKey(browser::kSettingsApplication, key))
        profile.writeString(browser::kSettingsApplication, key, value);
}

bool SavePositionAt(const std::string& path, int append) {
    auto window = std::make_unique<browser::BrowserWindowData>();
    browser::RecordingUiSink ui;
    window->Ui = &ui;
    const browser::LoadOutcome outcome = browser::LoadForumNow(*window, path);
    if (outcome.start == browser::LoadStart::NotLoaded) {
        std::fprintf(stderr, "tvdemo: %s cannot be read\n", path.c_str());
        return false;
    }
    window->TopLine = window->FirstLine;
    browser::SetOneAppendView(*window, true);
    browser::GoToBeginning(*window);
    for (int i = 0; i < append; ++i)
        if (browser::GotoAppend(*window, false, true) < 0)
            break;
    ui.QueueAnswer(true); // register the forum
    browser::SavePosition(*window);
    return true;
}

} // namespace

constexpr const char kUsage[] =
    "usage: tvdemo [FORUM APPEND]...\n"
    "Prepares the browser's demonstration setup in the user's profile and drive\n"
    "C: (as make run does in build/demo): the installation defaults, a window\n"
    "placement, the profile file C:\\TALVORN.INI, the append directory\n"
    "C:\\APPENDS with POSTED, and for each FORUM (a DOS path) a reading position\n"
    "at its APPEND (counted from 1) unless it was read before.  Keys already in\n"
    "the user profile are kept.  The drives, the user profile and the data\n"
    "directory come from TALVORN_DRIVES, XDG_CONFIG_HOME and XDG_DATA_HOME.\n"
    "\n"
    "  --help  print this text and end\n";

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    WriteWhenMissing("DEFDATA", "# TALVORN.EXE C:\\APPENDS C:\\FORA");
    WriteWhenMissing("INITDATA", "# 0 2 0 1 0 9 15 8 0 60 60 820 600 7 2 0 9 0");
    WriteWhenMissing("ForaIniPath", kProfileFile);
    platform::Profile& profile = platform::UserProfile();
    if (!profile.hasKey(browser::kSettingsApplication, "CONNECT")) {
        const unsigned char tavterm[2] = {1, 0};
        profile.writeData(browser::kSettingsApplication, "CONNECT", tavterm, sizeof tavterm);
    }
    platform::MakeDir("C:\\APPENDS");
    platform::MakeDir("C:\\APPENDS\\POSTED");

    std::string name;
    profile.queryString(browser::kSettingsApplication, "ForaIniPath", name);
    if (browser::OpenForaProfile(browser::Settings(), name) != platform::kOk) {
        std::fprintf(stderr, "tvdemo: the profile file %s cannot be opened\n", name.c_str());
        return 1;
    }
    int status = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        browser::ReadingPosition stored;
        if (browser::ReadPosition(argv[i], stored) == 1)
            continue; // read before: keep where the reader stopped
        if (!SavePositionAt(argv[i], std::atoi(argv[i + 1])))
            status = 1;
    }
    browser::ForaProfile().close();
    return status;
}
