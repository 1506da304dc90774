#pragma once
// Inside the editor: the record of one editor window, its resources, and
// loading and saving the edit control's text in pieces.

#include "winsys/resources.h"
#include "winsys/types.h"

#include <string>

namespace editor {

// Bytes read per piece when a file is loaded (the buffer holds one more for
// the closing NUL), and bytes exported and written per piece when saved.
inline constexpr int kLoadPieceBytes = 65534;
inline constexpr int kLoadBufferBytes = 65535;
inline constexpr int kSavePieceBytes = 28672;
inline constexpr int kSaveBufferBytes = 32768;
// Unmark puts anchor and cursor here (the end of any shorter text).
inline constexpr int kUnmarkPosition = 65535;
inline constexpr std::size_t kPathSize = 256;
inline constexpr std::size_t kTitleSize = 256;
inline constexpr const char* kEditorClass = "MLE";
// LoadFile and SaveFile: no buffer could be had (and the user was told).
inline constexpr int kNoBuffer = 99;

// One editor window, allocated when its client is created and freed when it
// is destroyed.
struct EditorWindow {
    winsys::Window client = winsys::kNoWindow;
    winsys::Window frame = winsys::kNoWindow;
    winsys::Window owner = winsys::kNoWindow;
    winsys::Window edit = winsys::kNoWindow;   // the edit control, id 313
    winsys::Window status = winsys::kNoWindow; // line and column above it
    bool newAppend = false;
    bool capacityExceeded = false; // Save, File and Send stay disabled
    std::string filePath;
    std::string title;
};

const winsys::ResourceModule& EditorResources();

// Inserts the file's text at the edit control's cursor, read in pieces of
// kLoadPieceBytes.  0, the open or read error, or kNoBuffer ("Unable to
// allocate memory" is shown then).
int LoadFile(winsys::Window edit, const std::string& path);

// Writes the edit control's text to path in pieces of kSavePieceBytes, then
// puts the cursor at the start with nothing selected.  0 or the last open or
// write error; kNoBuffer when no buffer could be had (reported here).
int SaveFile(winsys::Window owner, winsys::Window edit, const std::string& path);

} // namespace editor
