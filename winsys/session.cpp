// The window system's session of the process: its start on the window
// thread and its end.
#include "winsys/core_internal.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>

namespace winsys {

using namespace detail;

namespace {

// The toolkit keeps runtime files under XDG_RUNTIME_DIR; a scratch home that
// names one that is not there yet gets it, private to the user.
void prepareRuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return;
    std::error_code error;
    const std::filesystem::path path(runtime);
    if (std::filesystem::exists(path, error))
        return;
    if (std::filesystem::create_directories(path, error))
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
}

} // namespace

bool initialise(int* argc, char** argv) {
    if (messagingRunning())
        return true;
    prepareRuntimeDirectory();
    if (QApplication::instance() == nullptr) {
        static int defaultArgc = 1;
        static char defaultName[] = "talvorn";
        static char* defaultArgv[] = {defaultName, nullptr};
        int* useArgc = argc != nullptr ? argc : &defaultArgc;
        char** useArgv = argv != nullptr ? argv : defaultArgv;
        new QApplication(*useArgc, useArgv);
    }
    if (qobject_cast<QApplication*>(QApplication::instance()) == nullptr)
        return false;
    readFontsAhead();
    QApplication::setQuitOnLastWindowClosed(false);
    useLayerStyle();
    startMessaging();
    installInputFilter();
    return true;
}

void terminate() {
    if (!messagingRunning())
        return;
    for (Window window : topLevelWindows())
        destroyWindow(window);
    stopMessaging();
    finishReadingFonts();
    QApplication::processEvents();
}

} // namespace winsys
