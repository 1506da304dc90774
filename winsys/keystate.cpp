/*
 * Tells which shift keys are down: a value of 0 or more from holdModifiers wins, and a negative
 * one hands back to the real keyboard.
 */
#include "winsys/keystate.h"

#include "winsys/core_internal.h"
#include "winsys/message.h"

#include <QGuiApplication>
#include <atomic>

namespace winsys {

namespace {
std::atomic<int> heldForTest{-1};
} // namespace

int keyboardModifiers() {
    const int held = heldForTest.load();
    if (held >= 0)
        return held;
    return detail::keyFlagsOf(QGuiApplication::queryKeyboardModifiers());
}

namespace testdrive {
void holdModifiers(int flags) {
    heldForTest.store(flags);
}
} // namespace testdrive

} // namespace winsys
