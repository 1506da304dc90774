// A stand-in for an editor of the desktop that takes append references by
// the drag protocol: its client window has the class "Editor", answers the
// query 0x1508 with 32, and writes the text of the first 0x1501 or 0x150A
// message it gets to a file ("<message in hex> <second parameter>", a line
// end, then the text's bytes), then ends.
//
//   standin_editor --output HOSTFILE [--at X Y CX CY] [--class NAME]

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

std::string outputPath;

void WriteReceived(Msg message, MsgParam block, MsgParam mp2) {
    const char* text = toPointer<const char>(block);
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
        return kEditorReady;
    case kEditorDirect:
    case kEditorCommand:
        WriteReceived(message, mp1, mp2);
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

int main(int argc, char** argv) {
    if (!initialise(&argc, argv))
        return 1;
    int x = 450, y = 100, cx = 300, cy = 300;
    std::string className = "Editor";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--output" && i + 1 < argc) {
            outputPath = argv[++i];
        } else if (arg == "--class" && i + 1 < argc) {
            className = argv[++i];
        } else if (arg == "--at" && i + 4 < argc) {
            x = std::atoi(argv[++i]);
            y = std::atoi(argv[++i]);
            cx = std::atoi(argv[++i]);
            cy = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: standin_editor --output FILE [--at X Y CX CY] [--class NAME]\n");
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
