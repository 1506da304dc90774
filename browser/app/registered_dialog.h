#pragma once
// "List of Registered Fora": the one modeless, sizeable dialog of the process
// that lists every forum of the profile file in its group (updated since last
// viewed, partially viewed, fully viewed).  The analysis worker loads the
// table and builds the lines; the dialog fills its list from them, opens a
// forum in its browse window, deletes registrations, searches and refreshes,
// and reloads itself every ten minutes while auto-refresh is on.

#include "browser/app/browse_window.h"
#include "winsys/resources.h"
#include "winsys/types.h"

namespace talvorn {

inline constexpr int DLG_REGISTERED = 454;
inline constexpr int ID_REGISTERED_LIST = 455;
inline constexpr int ID_REGISTERED_DELETE = 459;
inline constexpr int ID_REGISTERED_REFRESH = 466;
inline constexpr int ID_REGISTERED_STATUS = 467;
inline constexpr int ID_REGISTERED_SEARCH_ENTRY = 469;
inline constexpr int ID_REGISTERED_SEARCH = 470;
inline constexpr int ID_REGISTERED_HELP = 300;
inline constexpr int ID_REGISTERED_HEADING = 471;
inline constexpr int ID_REGISTERED_GROUP = 472;
inline constexpr int ID_REGISTERED_SEARCH_LABEL = 473;

inline constexpr int kRegisteredTimerId = 1;
inline constexpr int kRegisteredTimerMs = 60000;
inline constexpr int kRegisteredTicksPerReload = 10;

// Command 288 "List registered fora...".
void ListRegisteredCommand(BrowseWindow& window);

// The dialog of the process, kNoWindow until it is first opened.
winsys::Window RegisteredDialog();
// True while the worker loads the list for the dialog.
bool RegisteredListLoading();

// "Auto-refresh registered fora list" was switched: the dialog's timer
// starts or stops.
void RegisteredAutoRefreshChanged(bool on);

// A browse window other than the last one closes: the dialog is hidden and
// kept, owned by the object window, for the next "List registered fora...".
void RegisteredWindowClosing(BrowseWindow& window);

// At exit: the dialog goes, and with it the table.
void DestroyRegisteredDialog();

// UM_LOADREGFORA on the analysis worker.
void LoadRegisteredOnWorker(winsys::MsgParam dialog, winsys::MsgParam request);
// A UM_LOADREGFORA request the worker never took.
void DiscardRegisteredRequest(winsys::MsgParam request);

winsys::DialogTemplate RegisteredDialogTemplate();

} // namespace talvorn
