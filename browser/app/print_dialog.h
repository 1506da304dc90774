#pragma once
// Printing: "Select Printer" (433) hands a file to the command processor's
// PRINT for the port chosen; "Print append..." prints the shown append
// through a temporary file, "Print forum..." the forum file itself.

#include "browser/app/browse_window.h"
#include "winsys/resources.h"

#include <string>

namespace talvorn {

inline constexpr int DLG_PRINT = 433;
inline constexpr int ID_PRINT_PORTS = 434;
inline constexpr int ID_PRINT = 443;
inline constexpr int ID_PRINT_EXPLANATION = 435;
inline constexpr int ID_PRINT_PORTS_LABEL = 436;

// Runs dialog 433 for the file (a DOS path); the dialog's result (443 after
// a print, 2 on Cancel).
int PrintFileDialog(BrowseWindow& window, const std::string& file);

void PrintForumCommand(BrowseWindow& window);  // command 271
void PrintAppendCommand(BrowseWindow& window); // command 310

winsys::DialogTemplate PrintDialogTemplate();

} // namespace talvorn
