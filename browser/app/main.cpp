// talvorn: the forum browser.
#include "browser/app/browse_window.h"

int main(int argc, char** argv) {
    return talvorn::TalvornMain(argc, argv);
}
