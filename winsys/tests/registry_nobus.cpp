// The desktop registry when there is no session bus: the program runs, its
// own windows are listed and served, requests to other processes fail at
// once and nothing is shown.

#include "winsys/msgbox.h"
#include "winsys/registry.h"
#include "winsys/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace winsys;

namespace {

// Not registered with AllowRemoteMessage here; the post below still succeeds because its target
// belongs to this process.
constexpr Msg kOwnMessage = 0x1700;
std::vector<std::string> received;

MsgResult windowProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2) {
    if (msg == kOwnMessage) {
        // push_back makes a std::string from the block, so the text outlives the FreeMessageBlock
        // that follows; after that call mp1 must not be read.
        received.push_back(toPointer<const char>(mp1));
        FreeMessageBlock(mp1);
        return 0;
    }
    return defaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

TEST(RegistryWithoutBus, ProgramRunsWithOnlyItsOwnWindows) {
    // The NotConnected answers below hold just when no bus can be reached, so an address in the
    // environment stops the test before initialise.
    ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "this test must run without a session bus";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::error_code error;
        // The error_code overload does not throw, and the code is not looked at: a directory that
        // is already there is no failure.
        std::filesystem::create_directories(runtime, error);
    }
    ASSERT_TRUE(initialise());
    registerClass("NoBusWindow", windowProc);
    Window window = createWindow(kDesktopWindow, "NoBusWindow", "Alone", style::Visible, 0, 0, 100,
                                 100, kNoWindow, 1);
    ASSERT_NE(window, kNoWindow);
    EXPECT_FALSE(DesktopRegistryConnected());

    std::vector<DesktopWindow> all = ListDesktopWindows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, DesktopIdOf(window));
    EXPECT_EQ(all[0].text, "Alone");

    const std::string text = "still delivered";
    // The span is 15 bytes long and has no NUL at its end. The exact match below therefore also
    // shows that the receiver's block is terminated.
    ASSERT_EQ(PostDesktopMessage(DesktopIdOf(window), kOwnMessage,
                                 std::as_bytes(std::span(text.data(), text.size())), 0),
              RegistryResult::Ok);
    EXPECT_TRUE(processMessagesUntil([] { return !received.empty(); }, 5000));
    EXPECT_EQ(received, std::vector<std::string>{"still delivered"});

    // The pid has only to differ from this process's own. Neither the process nor window 5 needs
    // to exist, as the missing connection is reported before either is looked for.
    DesktopWindowId other{static_cast<std::uint32_t>(::getpid()) + 1, 5};
    std::string read;
    MsgResult result = 0;
    EXPECT_EQ(QueryDesktopWindowText(other, read), RegistryResult::NotConnected);
    EXPECT_EQ(PostDesktopMessage(other, 769, 0, 0), RegistryResult::NotConnected);
    EXPECT_EQ(SendDesktopMessage(other, 768, 0, 0, result), RegistryResult::NotConnected);
    EXPECT_EQ(ActivateDesktopWindow(other), RegistryResult::NotConnected);
    EXPECT_TRUE(recordedMessageBoxes().empty());
    destroyWindow(window);
}
