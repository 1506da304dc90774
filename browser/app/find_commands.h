#pragma once
// Find, marked text, bookmarks and the clipboard in a browse window: the
// "Search" dialog (356) and the find commands (find_dialog.cpp); marking
// with the mouse, the "Go To Bookmarks" dialog (600) and the two copy
// commands (marks.cpp).

#include "browser/app/browse_window.h"
#include "winsys/resources.h"

namespace talvorn {

// The commands of this part: "~Find...", "Find next", "Go to last ~Marked
// text...", "Go to bookmark list...", "Clear all bookmarks...", "Cop~y
// append" and "C~opy marked text".  False for any other command.
bool FindAndMarkCommand(BrowseWindow& window, int command);

// "Cop~y append": the shown append to the clipboard; false (with the
// alarm or message shown) when it could not be copied.
bool CopyCurrentAppend(BrowseWindow& window);

// The search run by the find command, "Find next" and a double-click.
void FindCommand(BrowseWindow& window);

// Mouse messages and the marking timer of a client: marking with button 1,
// clearing with button 2, searching the word under the pointer with a
// button 2 double-click.  True when the message was handled.
bool HandleMarkingMouse(BrowseWindow& window, winsys::Msg message, winsys::MsgParam mp1,
                        winsys::MsgParam mp2);

// While the window holds the mouse for marking and the mark has not reached
// the end of the lines, paint leaves the background as it stands.
bool PaintKeepsBackground(const BrowseWindow& window);

// The templates of dialogs 356 and 600.
winsys::DialogTemplate FindDialogTemplate();
winsys::DialogTemplate BookmarksDialogTemplate();

} // namespace talvorn
