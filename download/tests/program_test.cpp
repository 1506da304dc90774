// The tvdnload program itself: started as the browser starts it, it binds
// the relay, shows its dialog titled TVDNLOAD on the desktop with the fora
// the list files hold, and ends with 0 when it is closed; with too few
// arguments it ends with 98.  Started without arguments (its menu entry),
// it takes those Talvorn would pass from the installation defaults.

#include "download/tests/exchange_fixture.h"
#include "download/tvdnload.h"
#include "platform/dosfs.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "winsys/registry.h"

#include <chrono>
#include <thread>

namespace {

using namespace exchange_test;

constexpr int kGenerousMs = 60000;
constexpr const char* kDefaults = "# TALVORN.EXE C:\\DL C:\\DL\\FORA";

class ProgramTest : public ExchangeFixture {
protected:
    std::string Program() const { return ProgramDirectoryDos() + "TVDNLOAD.EXE"; }

    // The desktop entry of a TVDNLOAD window of another process, if one
    // appears within the time.
    bool FindDownloadWindow(winsys::DesktopWindow& found, platform::ChildProcess& child) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
        while (std::chrono::steady_clock::now() < end && child.isRunning()) {
            for (const winsys::DesktopWindow& entry : winsys::ListDesktopWindows()) {
                if (entry.id.process == static_cast<std::uint32_t>(child.pid()) &&
                    entry.text == "TVDNLOAD") {
                    found = entry;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_F(ProgramTest, StartsWithItsDialogAndEndsWhenClosed) {
    StartHostWith({{"KITES", Forum("KITES", {"10:00:00"})}});
    WriteText(dl / "LIST" / "LASTAPPD.NOW", "KITES    FORUM   26/12/01 10:00:00 00000083\r\n");
    platform::ChildProcess child;
    ASSERT_EQ(platform::StartProgram(platform::StartOptions{}, Program(),
                                     {"C:\\DL\\LIST", "C:\\DL\\FORA", "*", "*", "QZ", "TAVTERM"},
                                     &child),
              platform::kOk);
    winsys::DesktopWindow entry;
    ASSERT_TRUE(FindDownloadWindow(entry, child));
    EXPECT_EQ(winsys::CloseDesktopWindow(entry.id), winsys::RegistryResult::Ok);
    int exitCode = -1;
    ASSERT_EQ(child.wait(kGenerousMs, exitCode), platform::kOk);
    EXPECT_EQ(exitCode, 0);
}

// Without arguments the program takes those Talvorn would pass, from the
// installation defaults of the user profile and the control file found from
// the current directory; it needs both the append and the fora directory.
TEST_F(ProgramTest, WithoutArgumentsTheSettingsGiveTalvornsArguments) {
    struct Case {
        const char* what;
        const char* defData; // nullptr: no DEFDATA
        int connect;         // -1: no CONNECT
        const char* control; // nullptr: no control file
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"all set",
         kDefaults,
         1,
         "HOSTTYPE=DIALQRN\r\n",
         {"C:\\DL\\POSTED", "C:\\DL\\FORA", "*", "*", "DIALQRN", "TAVTERM"}},
        {"the communications package",
         kDefaults,
         0,
         "HOSTTYPE=QUARNET\r\n",
         {"C:\\DL\\POSTED", "C:\\DL\\FORA", "*", "*", "QUARNET", "EL"}},
        {"no CONNECT",
         kDefaults,
         -1,
         "HOSTTYPE=QUARNETTC\r\n",
         {"C:\\DL\\POSTED", "C:\\DL\\FORA", "*", "*", "QUARNETTC", "TAVTERM"}},
        {"no control file",
         kDefaults,
         1,
         nullptr,
         {"C:\\DL\\POSTED", "C:\\DL\\FORA", "*", "*", "QZ", "TAVTERM"}},
        {"no DEFDATA", nullptr, 1, "HOSTTYPE=QUARNET\r\n", {}},
        {"DEFDATA without #", "TALVORN.EXE C:\\DL C:\\DL\\FORA", 1, "HOSTTYPE=QUARNET\r\n", {}},
        {"DEFDATA without an append directory", "# TALVORN.EXE", 1, "HOSTTYPE=QUARNET\r\n", {}},
        {"DEFDATA without a fora directory", "# TALVORN.EXE C:\\DL", 1, "HOSTTYPE=QUARNET\r\n", {}},
    };
    fs::create_directories(dl / "TALVORN");
    ASSERT_EQ(platform::SetCurrentDrive(3), platform::kOk);
    ASSERT_EQ(platform::ChangeDir("\\DL\\TALVORN"), platform::kOk);
    platform::Profile& profile = platform::UserProfile();
    for (const Case& c : cases) {
        profile.deleteApplication("TALVORNA");
        if (c.defData != nullptr) {
            profile.writeString("TALVORNA", "DEFDATA", c.defData);
        }
        if (c.connect >= 0) {
            const char bytes[2] = {static_cast<char>(c.connect), 0};
            profile.writeData("TALVORNA", "CONNECT", bytes, sizeof bytes);
        }
        fs::remove(dl / "TALVORN" / "TALVORN.CTL");
        if (c.control != nullptr) {
            WriteText(dl / "TALVORN" / "TALVORN.CTL", c.control);
        }
        std::vector<std::string> arguments;
        EXPECT_EQ(download::ArgumentsFromSettings(arguments), !c.arguments.empty()) << c.what;
        EXPECT_EQ(arguments, c.arguments) << c.what;
    }
    profile.deleteApplication("TALVORNA");
    platform::ChangeDir("\\");
}

// Its menu entry starts it without arguments: with the installation
// defaults it shows its dialog and ends with 0 when closed.
TEST_F(ProgramTest, FromItsMenuEntryStartsWithItsDialogAndEndsWhenClosed) {
    platform::UserProfile().writeString("TALVORNA", "DEFDATA", kDefaults);
    platform::ChildProcess child;
    ASSERT_EQ(platform::StartProgram(platform::StartOptions{}, Program(), {}, &child),
              platform::kOk);
    winsys::DesktopWindow entry;
    const bool found = FindDownloadWindow(entry, child);
    platform::UserProfile().deleteApplication("TALVORNA");
    ASSERT_TRUE(found);
    EXPECT_EQ(winsys::CloseDesktopWindow(entry.id), winsys::RegistryResult::Ok);
    int exitCode = -1;
    ASSERT_EQ(child.wait(kGenerousMs, exitCode), platform::kOk);
    EXPECT_EQ(exitCode, 0);
    // The list directory, the append directory's POSTED, was made.
    EXPECT_TRUE(fs::is_directory(dl / "POSTED"));
}

TEST_F(ProgramTest, WithoutArgumentsOrDirectoriesEndsWith98) {
    platform::UserProfile().deleteApplication("TALVORNA");
    platform::ChildProcess child;
    ASSERT_EQ(platform::StartProgram(platform::StartOptions{}, Program(), {}, &child),
              platform::kOk);
    int exitCode = -1;
    ASSERT_EQ(child.wait(kGenerousMs, exitCode), platform::kOk);
    EXPECT_EQ(exitCode, 98);
}

TEST_F(ProgramTest, TooFewArgumentsEndWith98) {
    platform::ChildProcess child;
    ASSERT_EQ(platform::StartProgram(platform::StartOptions{}, Program(),
                                     {"C:\\DL\\LIST", "C:\\DL\\FORA", "*"}, &child),
              platform::kOk);
    int exitCode = -1;
    ASSERT_EQ(child.wait(kGenerousMs, exitCode), platform::kOk);
    EXPECT_EQ(exitCode, 98);
}

} // namespace
