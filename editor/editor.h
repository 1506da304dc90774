#pragma once
// The built-in append editor: a top-level frame with menu and accelerator
// table 312 and a multi-line edit control filling its client.  It loads a
// file in pieces of 65 534 bytes, saves it in pieces of 28 672, and on its
// Send command (F5) hands command 312 to the window that opened it.  Talvorn
// opens it on freshly prepared appends, TVUPLD to view an append file.
// Several editors may be open at once; word wrap is shared by all editors
// of the process.

#include "winsys/help.h"
#include "winsys/types.h"

#include <string>

namespace editor {

// Resources and commands of the editor (menu, accelerator table and icon).
inline constexpr int kEditorResource = 312;
inline constexpr int kEditControlId = 313;
inline constexpr int CMD_EDIT_SEND = 315;
inline constexpr int CMD_EDIT_UNDO = 319;
inline constexpr int CMD_EDIT_CUT = 320;
inline constexpr int CMD_EDIT_COPY = 321;
inline constexpr int CMD_EDIT_PASTE = 322;
inline constexpr int CMD_EDIT_CLEAR = 323;
inline constexpr int CMD_EDIT_WORD_WRAP = 331;
inline constexpr int CMD_EDIT_SAVE = 386;
inline constexpr int CMD_EDIT_FILE = 387;
inline constexpr int CMD_EDIT_GET_FILE = 391;
inline constexpr int CMD_EDIT_MARK_ALL = 392;
inline constexpr int CMD_EDIT_UNMARK = 394;
inline constexpr int CMD_EDIT_EXIT = 2;
// The command the editor's Send sends to its owner ("Send appends to host").
inline constexpr int kOwnerSendCommand = 312;

// Opens an editor on path with the given frame title.  newAppend: the file
// is a freshly prepared append (closing it unchanged asks "No Append
// Created" and deletes it; Send is offered); false: an existing file is
// viewed or edited (Send is disabled).  owner receives command 312 and is
// activated when the editor closes.  Returns the editor's frame, or
// kNoWindow when the window cannot be created (the caller keeps its file).
winsys::Window OpenEditor(winsys::Window owner, const std::string& path, const std::string& title,
                          bool newAppend);

// The help instance editors opened from now on are associated with
// (null: none).  A program with a help library sets it once.
void SetEditorHelp(winsys::HelpHandle help);

// Gives every open editor its close request, as Exit does ("Save before
// exiting?", "No Append Created").  True when no editor is left open (an
// editor whose user answered No to quitting stays).
bool CloseAllEditors();

// The frames of the editors open now.
int OpenEditorCount();

// Title of the program's standard message box, in which the editor reports
// "Edit window capacity exceeded." (default "TALVORNA").
void SetEditorBoxTitle(const std::string& title);

} // namespace editor
