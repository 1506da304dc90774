// winsys_demo: the window-system layer's demo frame.  With --dialog the
// settings dialog opens at once (for screenshots of it).
#include "winsys/tests/demo_app.h"

#include "winsys/window.h"

#include <cstdio>
#include <cstring>

// Starts the layer, creates the demo frame and runs the message loop, whose result is the exit
// code; a failure in either of the first two steps prints a line to stderr and ends with 1. Help
// is answered before the layer starts, so it works without a display.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: winsys_demo [--dialog]\n"
                  "The window-system layer's demo: a frame with a menu, controls and a settings\n"
                  "dialog, to try the layer by hand or take screenshots of it.\n"
                  "\n"
                  "  --dialog  open the settings dialog at once\n"
                  "  --help    print this text and end");
        return 0;
    }
    if (!winsys::initialise(&argc, argv)) {
        std::fprintf(stderr, "winsys_demo: no display\n");
        return 1;
    }
    if (!demo::createMainWindow()) {
        std::fprintf(stderr, "winsys_demo: could not create the window\n");
        return 1;
    }
    // Posted rather than sent, so the command waits in the queue for the loop below.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--dialog") == 0)
            winsys::post(demo::state().client, winsys::msg::Command, demo::kCmdSettings, 0);
    const int code = winsys::runMessageLoop();
    winsys::terminate();
    return code;
}
