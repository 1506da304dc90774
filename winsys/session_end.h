// The end of the desktop session: windows that asked for it hear
// msg::SaveApplication (sent, on the window thread) when the session
// manager asks the program to save its data before the session ends.
#pragma once

#include "winsys/types.h"

namespace winsys {

// The window hears msg::SaveApplication at the end of the session; a
// destroyed window is forgotten.  Call on the window thread.
void notifyOnSessionEnd(Window window);

namespace testdrive {
// Acts as the session manager would when the session ends.
void endSession();
} // namespace testdrive

} // namespace winsys
