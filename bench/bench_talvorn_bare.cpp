// The smallest windowed program on the window-system layer: a frame whose
// client paints one line of text; the program says "painted" on its
// standard output and ends after its first paint.
// bench_talvorn compares the browser's start with this one's.
#include "winsys/frame.h"
#include "winsys/paint.h"
#include "winsys/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The process ends inside the first Paint, so no state is kept between messages and a second paint
// does not happen.
winsys::MsgResult ClientProc(winsys::Window window, winsys::Msg msg, winsys::MsgParam mp1,
                             winsys::MsgParam mp2) {
    if (msg == winsys::msg::Paint) {
        // A null painter skips only the drawing; the lines after the inner block still report and
        // end the process.
        auto painter = winsys::beginPaint(window);
        if (painter) {
            painter->fillRect(painter->updateRect(), winsys::colour::White);
            painter->setFont(winsys::FontSpec{"DejaVu Sans Mono", 10, 0});
            painter->drawText(8, 20, "Ready", winsys::colour::Black);
        }
        // _Exit does not flush stdio, so buffered output has to go out here, ahead of the direct
        // write below.
        std::fflush(nullptr);
        static constexpr char kPainted[] = "painted\n";
        // The write bypasses stdio, so a reader waiting on a pipe gets the bytes at once. sizeof
        // counts the closing NUL, so 9 - 1 = 8 bytes go out.
        [[maybe_unused]] const ssize_t written =
            ::write(STDOUT_FILENO, kPainted, sizeof kPainted - 1);
        // Leaves without running destructors or exit handlers, so teardown adds nothing to the
        // run.
        std::_Exit(0);
    }
    return winsys::defaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

int main(int argc, char** argv) {
    // Answered before the window system is initialised, so the help text needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: talvorn_bare_window\n"
                  "The smallest windowed program on the window-system layer: a frame whose\n"
                  "client draws one line of text.  It says \"painted\" on its standard output\n"
                  "once it has painted, so bench_talvorn can time its start against the\n"
                  "browser's.\n"
                  "\n"
                  "  --help  print this text and end");
        return 0;
    }
    if (!winsys::initialise(&argc, argv))
        return 1;
    // The frame below names this class for its client, so the registration has to come first.
    winsys::registerClass("BareClient", ClientProc, winsys::classstyle::SizeRedraw, 0);
    const winsys::FrameWindows windows = winsys::createStandardFrame(
        winsys::kDesktopWindow, winsys::style::Visible, winsys::frameflag::StandardWindow,
        "BareClient", "Bare window", 0, nullptr, 0);
    if (windows.frame == winsys::kNoWindow)
        return 1;
    // The same place and size as the plain Qt program's window, which keeps the painted areas
    // comparable.
    winsys::setWindowPos(windows.frame, 60, 60, 820, 600);
    // Returns only if the loop ends before a first paint, since ClientProc ends the process
    // itself.
    return winsys::runMessageLoop();
}
