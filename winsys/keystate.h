// The keyboard's shift state, as a program asks for it while handling a
// message (a drop that behaves differently with Shift held down).
#pragma once

namespace winsys {

// The keyflag::Shift, keyflag::Ctrl and keyflag::Alt bits of the keys held
// down now.
int keyboardModifiers();

namespace testdrive {
// Makes keyboardModifiers() answer flags until called with -1 (headless
// tests have no keyboard to hold down).
void holdModifiers(int flags);
} // namespace testdrive

} // namespace winsys
