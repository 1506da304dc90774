// winsys_demo: the window-system layer's demo frame.  With --dialog the
// settings dialog opens at once (for screenshots of it).
#include "winsys/tests/demo_app.h"

#include "winsys/window.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (!winsys::initialise(&argc, argv)) {
        std::fprintf(stderr, "winsys_demo: no display\n");
        return 1;
    }
    if (!demo::createMainWindow()) {
        std::fprintf(stderr, "winsys_demo: could not create the window\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--dialog") == 0)
            winsys::post(demo::state().client, winsys::msg::Command, demo::kCmdSettings, 0);
    const int code = winsys::runMessageLoop();
    winsys::terminate();
    return code;
}
