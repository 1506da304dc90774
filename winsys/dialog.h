// Dialogs from templates, driven by a dialog procedure.
//
// The procedure gets msg::InitDialog (mp2: the creation parameters; a
// non-zero answer means it set the focus itself), msg::Command for push
// buttons (mp1 = id, mp2 low word = source::PushButton), msg::Control for
// notifications, msg::DrawItem / msg::MeasureItem for owner-drawn lists,
// msg::Char, msg::Timer and msg::Destroy.  Whatever it leaves is passed to
// defaultDialogProc, which dismisses the dialog on the commands OK and
// Cancel (result = the id) and on msg::Close (result kIdCancel).
#pragma once

#include "winsys/resources.h"
#include "winsys/types.h"
#include "winsys/window.h"

namespace winsys {

MsgResult defaultDialogProc(Window dialog, Msg msg, MsgParam mp1, MsgParam mp2);

// Creates the dialog (hidden unless its template has style::Visible),
// sends msg::InitDialog and returns it; kNoWindow when the template is
// missing.  A procedure that dismisses the dialog during initialisation
// leaves it hidden, and processDialog then returns that result at once.
Window loadDialog(Window parent, Window owner, WindowProc proc, const ResourceModule& module,
                  int dialogId, void* createParams = nullptr);
Window loadDialogFromTemplate(Window parent, Window owner, WindowProc proc,
                              const DialogTemplate& dialogTemplate, const ResourceModule* module,
                              void* createParams = nullptr);
// Shows the dialog and runs a modal loop until dismissDialog; returns the
// result.  The owner is disabled meanwhile.  The dialog is not destroyed.
MsgResult processDialog(Window dialog);
// load + process + destroy.  Returns -1 (and shows nothing) when the
// dialog could not be loaded.
MsgResult runDialog(Window parent, Window owner, WindowProc proc, const ResourceModule& module,
                    int dialogId, void* createParams = nullptr);
// Ends the modal loop with result (modeless dialogs are hidden).
bool dismissDialog(Window dialog, MsgResult result);
bool isDialog(Window window);
bool isModalRunning(Window dialog);

// Controls by id.
Window item(Window dialog, int id);
MsgResult sendItem(Window dialog, int id, Msg msg, MsgParam mp1 = 0, MsgParam mp2 = 0);
bool setItemText(Window dialog, int id, const std::string& text);
std::string itemText(Window dialog, int id, int maxLength = 0);
bool setItemInt(Window dialog, int id, long value);
// Reads the item's text as a number; false when it is not one.
bool itemInt(Window dialog, int id, long& value);
bool enableItem(Window dialog, int id, bool enabled);
bool showItem(Window dialog, int id, bool visible);

// Positions: centre on the screen or over the owner, kept on the screen.
bool centreOnScreen(Window window);
bool centreOnOwner(Window window, Window owner);

} // namespace winsys
