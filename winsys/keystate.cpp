#include "winsys/keystate.h"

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
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    int flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= keyflag::Shift;
    if (modifiers & Qt::ControlModifier)
        flags |= keyflag::Ctrl;
    if (modifiers & Qt::AltModifier)
        flags |= keyflag::Alt;
    return flags;
}

namespace testdrive {
void holdModifiers(int flags) {
    heldForTest.store(flags);
}
} // namespace testdrive

} // namespace winsys
