// A stand-in for an editor of the desktop that takes append references by
// the drag protocol: its client window has the class "Editor", answers the
// query 0x1508 with 32, and writes the text of the first 0x1501 or 0x150A
// message it gets to a file ("<message in hex> <second parameter>", a line
// end, then the text's bytes), then ends.  With --drop it takes generic
// drops instead: it answers 0x0300 with 1 and writes the forum path of the
// first 0x0301 block (the text from byte 8 on) the same way.
//
//   standin_editor --output HOSTFILE [--at X Y CX CY] [--class NAME] [--drop]

#include "winsys/frame.h"
#include "winsys/registry.h"
#include "winsys/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace winsys;

constexpr Msg kEditorQuery = 0x1508;
constexpr Msg kEditorDirect = 0x1501;
constexpr Msg kEditorCommand = 0x150A;
constexpr MsgResult kEditorReady = 32;
constexpr Msg kDropQuery = 0x0300;
constexpr Msg kDrop = 0x0301;
constexpr std::size_t kDropHeaderBytes = 8;

std::string outputPath;
bool takesDrops = false;

void WriteReceived(Msg message, const char* text, MsgParam mp2) {
    std::FILE* out = std::fopen(outputPath.c_str(), "wb");
    if (out == nullptr)
        return;
    std::fprintf(out, "%X %ld\n", static_cast<unsigned>(message), static_cast<long>(mp2));
    if (text != nullptr)
        std::fwrite(text, 1, std::strlen(text), out);
    std::fclose(out);
}

MsgResult EditorProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case kEditorQuery:
        return takesDrops ? 0 : kEditorReady;
    case kDropQuery:
        return takesDrops ? 1 : 0;
    case kEditorDirect:
    case kEditorCommand:
        WriteReceived(message, toPointer<const char>(mp1), mp2);
        FreeMessageBlock(mp1);
        postQuit(0);
        return 0;
    case kDrop:
        // mp2 is the dragging window, which means nothing in this process.
        WriteReceived(message, toPointer<const char>(mp1) + kDropHeaderBytes, 0);
        FreeMessageBlock(mp1);
        postQuit(0);
        return 0;
    case msg::Close:
        postQuit(0);
        return 0;
    default:
        return defaultWindowProc(window, message, mp1, mp2);
    }
}

} // namespace

constexpr const char* kUsage =
    "usage: standin_editor --output FILE [--at X Y CX CY] [--class NAME] [--drop]\n";

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("%s", kUsage);
            std::printf("A stand-in for an editor window of another program: its client of class\n"
                        "NAME (default Editor) takes an append reference dragged from Talvorn\n"
                        "and writes the message and its text to FILE, then ends.  With --drop\n"
                        "it takes generic drops (0x0300, 0x0301) and writes the forum path.\n"
                        "The window is placed at X Y (lower left) with size CX CY.\n");
            return 0;
        }
    }
    if (!initialise(&argc, argv))
        return 1;
    int x = 450, y = 100, cx = 300, cy = 300;
    std::string className = "Editor";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--output" && i + 1 < argc) {
            outputPath = argv[++i];
        } else if (arg == "--drop") {
            takesDrops = true;
        } else if (arg == "--class" && i + 1 < argc) {
            className = argv[++i];
        } else if (arg == "--at" && i + 4 < argc) {
            x = std::atoi(argv[++i]);
            y = std::atoi(argv[++i]);
            cx = std::atoi(argv[++i]);
            cy = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (outputPath.empty()) {
        std::fprintf(stderr, "standin_editor: --output is required\n");
        return 2;
    }
    registerClass(className, EditorProc, 0, 4);
    const FrameWindows windows =
        createStandardFrame(kDesktopWindow, 0, frameflag::TitleBar | frameflag::SysMenu, className,
                            "Stand-in editor", 0, nullptr, 0);
    if (windows.frame == kNoWindow)
        return 1;
    setWindowPos(windows.frame, x, y, cx, cy);
    showWindow(windows.frame, true);
    std::printf("ready\n");
    std::fflush(stdout);
    const int code = runMessageLoop();
    terminate();
    return code;
}
