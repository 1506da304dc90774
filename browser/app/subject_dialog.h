#pragma once
// "Go to a subject": the modeless, sizeable subject list dialog of a browse
// window.  The analysis worker builds the list of the window's forum; the
// dialog shows it (count and subject, owner-drawn) and moves the window to
// the first append with the subject chosen.  The dialog is made on the first
// "Go to list of subjects..." of a window and then only hidden and shown.

#include "browser/app/browse_window.h"
#include "winsys/resources.h"
#include "winsys/types.h"

namespace talvorn {


inline constexpr int DLG_SUBJECTS = 445;
inline constexpr int ID_SUBJECT_LIST = 256;
inline constexpr int ID_SUBJECT_KEEP = 447;
inline constexpr int ID_SUBJECT_LABEL = 448;
inline constexpr int ID_SUBJECT_COUNT = 449;
inline constexpr int ID_SUBJECT_SORT = 462;
inline constexpr int ID_SUBJECT_REFRESH = 463;

// Command 281 "Go to list of subjects...".
void SubjectListCommand(BrowseWindow& window);

// UM_LISTSUBJECTS on the analysis worker: builds the list the request asks
// for and answers UM_WORKDONE to the dialog.
void ListSubjectsOnWorker(winsys::MsgParam dialog, winsys::MsgParam request);
// A UM_LISTSUBJECTS request the worker never took (the worker ended first).
void DiscardSubjectRequest(winsys::MsgParam request);

// Stops a subject list being built for the window and waits (10 seconds at
// most) until the worker has let go of the window's lines.  False when the
// worker still builds.  A load and a close call it before they free lines.
bool StopSubjectList(BrowseWindow& window);

// After a load: an open dialog drops the items of the forum shown before and,
// when it is on the screen, builds the list of the new forum.
void SubjectListAfterLoad(BrowseWindow& window);

winsys::DialogTemplate SubjectDialogTemplate();

} // namespace talvorn
