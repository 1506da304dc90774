// The tvdnload program itself: started as the browser starts it, it binds
// the relay, shows its dialog titled TVDNLOAD on the desktop with the fora
// the list files hold, and ends with 0 when it is closed; with too few
// arguments it ends with 98.

#include "download/tests/exchange_fixture.h"
#include "platform/process.h"
#include "winsys/registry.h"

#include <chrono>
#include <thread>

namespace {

using namespace exchange_test;

constexpr int kGenerousMs = 60000;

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
