#pragma once
// Composing appends in a browse window (compose_commands.cpp) and the append
// drag button (append_drag.cpp).

#include "browser/app/browse_window.h"

namespace talvorn {

// Writes the append file for the window's current append (modify: a
// modification of the append on the clipboard) and opens the editor on it.
// 0; 28 the file cannot be created; 53 no valid target; 99 the clipboard
// cannot be read; else the code of the editor's start or the failed write.
int CreateAppend(BrowseWindow& window, bool modify);

// "Create append for current forum..." and "Modify current append..." (the
// latter copies the append first, and stops when the copy fails).  False for
// any other command.
bool ComposeCommand(BrowseWindow& window, int command);

// Puts the append drag on the window's drag button: mouse button 2 drags a
// reference to the current append onto an editor window.
void InstallAppendDrag(BrowseWindow& window);

} // namespace talvorn
