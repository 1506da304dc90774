// The second program of the registry tests: a frame with an "Editor" client
// that reports on its standard output what reaches it from other processes.
//
// Lines written: "ready <pid>" once the frame is up, "block <msg> <mp2> <text>"
// for a message with a data block (the text is the block from byte `skip`
// on, as a NUL-terminated string), "close" when asked to close.

#include "winsys/frame.h"
#include "winsys/registry.h"
#include "winsys/tests/registry_messages.h"
#include "winsys/window.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace winsys;
using namespace registry_test;

namespace {

Window frame = kNoWindow;
WindowProc frameDefault = nullptr;

void reportBlock(Msg msg, MsgParam block, MsgParam mp2, std::size_t skip) {
    const char* text = toPointer<const char>(block);
    std::printf("block %u %ld %s\n", static_cast<unsigned>(msg), static_cast<long>(mp2),
                text + skip);
    std::fflush(stdout);
    FreeMessageBlock(block);
}

MsgResult clientProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2) {
    switch (msg) {
    case kDropList:
        reportBlock(msg, mp1, mp2, kDropListHeader);
        return 0;
    case kEditorCommand:
        reportBlock(msg, mp1, mp2, 0);
        return 0;
    case kEditorQuery:
        return kEditorAnswer;
    case kRename:
        setWindowText(frame, kRenamedText);
        return 1;
    case kIsActive:
        return activeWindow() == frame ? 1 : 0;
    case kMinimise:
        return minimiseWindow(frame) ? 1 : 0;
    case kListOthers: {
        MsgResult others = 0;
        for (const DesktopWindow& entry : ListDesktopWindows())
            others += entry.id.process != static_cast<std::uint32_t>(::getpid()) ? 1 : 0;
        return others;
    }
    default:
        return defaultWindowProc(window, msg, mp1, mp2);
    }
}

MsgResult frameProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2) {
    if (msg == msg::Close) {
        std::printf("close\n");
        std::fflush(stdout);
        postQuit(0);
        return 0;
    }
    return callProc(frameDefault, window, msg, mp1, mp2);
}

} // namespace

int main(int argc, char** argv) {
    // Ends on its own should the test that started it be gone.
    constexpr unsigned kLifetimeSeconds = 60;
    ::alarm(kLifetimeSeconds);
    if (!initialise(&argc, argv))
        return 2;
    registerClass(kChildClass, clientProc);
    AllowRemoteMessage(kRename, RemoteMessageRule::NoBlock);
    AllowRemoteMessage(kIsActive, RemoteMessageRule::NoBlock);
    AllowRemoteMessage(kMinimise, RemoteMessageRule::NoBlock);
    AllowRemoteMessage(kListOthers, RemoteMessageRule::NoBlock);

    FrameWindows windows = createStandardFrame(kDesktopWindow, style::Visible,
                                               frameflag::TitleBar | frameflag::SysMenu |
                                                   frameflag::SizeBorder | frameflag::MinMax,
                                               kChildClass, kChildTitle, 0, nullptr, 0);
    if (windows.frame == kNoWindow)
        return 3;
    frame = windows.frame;
    setWindowPos(frame, 40, 40, 300, 200);
    frameDefault = subclassWindow(frame, frameProc);

    std::printf("ready %d %d\n", static_cast<int>(::getpid()), DesktopRegistryConnected() ? 1 : 0);
    std::fflush(stdout);
    int code = runMessageLoop();
    destroyWindow(frame);
    terminate();
    return code;
}
