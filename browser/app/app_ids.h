/*
 * Gives the code that sends a message or command and the code that handles it one compile-time
 * number to agree on, with nothing run or stored here. Messages have the type winsys::Msg, while
 * commands, controls, dialogs, resources and limits are plain ints, so the compiler does not
 * notice when one kind is passed for another. Some values occur in more than one group: 300 is a
 * command and also a button in two dialogs. A number therefore has a meaning only together with
 * the place it is used in, and a new one must be checked against the others used in that place.
 */
#pragma once
// Numbers shared by the browser's resources, windows and tests: window
// messages, menu commands, frame controls, dialogs and their controls.

#include "winsys/help.h"
#include "winsys/types.h"

namespace talvorn {

// --- Window messages of a browse client (4096 is the first application message).
inline constexpr winsys::Msg UM_LOADFILE = 4096;
inline constexpr winsys::Msg UM_GOTOAPPEND = 4097;
inline constexpr winsys::Msg UM_FOLLOWSUBJECT = 4098;
inline constexpr winsys::Msg UM_FOLLOWREF = 4099;
// To the subject list (mp2 1: sorted) and to the registered fora list (mp2:
// a BrowserWindowData to open fora in, or 0).
inline constexpr winsys::Msg UM_REFRESHSUBJECTS = 4100;
inline constexpr winsys::Msg UM_ANALYSE = 4101; // to the analysis worker
inline constexpr winsys::Msg UM_ANALYSED = 4102;
inline constexpr winsys::Msg UM_LISTSUBJECTS = 4104; // to the analysis worker
inline constexpr winsys::Msg UM_LOADREGFORA = 4105;  // to the analysis worker
inline constexpr winsys::Msg UM_WORKDONE = 4106;
inline constexpr winsys::Msg UM_FIRSTCHUNK = 4107;
// This number and the next lie below 4096, so a test for application messages by range would miss
// both.
inline constexpr winsys::Msg UM_DROPQUERY = 768;
inline constexpr winsys::Msg UM_DROPLIST = 769;
// Stands apart from the run that begins at 4096, but is still above that first application
// message.
inline constexpr winsys::Msg UM_OPENFORUM = 5096;

// --- Resources.
inline constexpr int kMainResource = 256; // menu, accelerators, icon
inline constexpr int kHelpTableId = 1999;
inline constexpr int kPictureDragButton = 996;
inline constexpr int kPictureHomeReleased = 998;
inline constexpr int kPictureHomePressed = 999;
inline constexpr int kMarkPointer = 479;

// --- Menu commands.
inline constexpr int CMD_VIEW_ANOTHER_FILE = 257;
inline constexpr int CMD_EXIT = 258;
inline constexpr int CMD_SET_FONTS = 261;
inline constexpr int CMD_FIND = 264;
inline constexpr int CMD_FIND_NEXT = 265;
inline constexpr int CMD_SET_COLOURS = 266;
inline constexpr int CMD_PRODUCT_INFO = 268;
inline constexpr int CMD_LINE_NUMBERS = 269;
inline constexpr int CMD_PRINT_FORUM = 271;
inline constexpr int CMD_NEW_WINDOW = 272;
inline constexpr int CMD_SCROLL_TO_FOUND = 273;
inline constexpr int CMD_NEXT_APPEND = 274;
// The scroll benchmark sends this only while the window's OneAppend is set, to get from the single
// append to the whole forum.
inline constexpr int CMD_ONE_APPEND = 275;
inline constexpr int CMD_PREVIOUS_APPEND = 277;
inline constexpr int CMD_FOLLOW_REFERENCE = 278;
inline constexpr int CMD_RETURN_REFERENCE = 279;
inline constexpr int CMD_SUBJECT_LIST = 281;
inline constexpr int CMD_SAVE_SETTINGS = 285;
inline constexpr int CMD_CLOSE = 286;
inline constexpr int CMD_SET_PROFILE_FILE = 287;
inline constexpr int CMD_LIST_REGISTERED = 288;
inline constexpr int CMD_COPY_APPEND = 295;
inline constexpr int CMD_BEEP = 296;
// Carried out by the help facility itself.
inline constexpr int CMD_KEYS_HELP = winsys::helpcmd::KeysHelp;
inline constexpr int CMD_REFRESH = 298;
inline constexpr int CMD_SCROLL_ACROSS = 299;
inline constexpr int CMD_EXTENDED_HELP = 300;
inline constexpr int CMD_HELP_FOR_HELP = 301;
inline constexpr int CMD_NEW_FORUM_ON_LAST = 302;
inline constexpr int CMD_BEGINNING = 303;
inline constexpr int CMD_END = 304;
// The value comes from the help facility, as with CMD_KEYS_HELP, so a new command must not take
// either number: equal constants compile, and only two equal case labels in one switch would be
// refused.
inline constexpr int CMD_HELP_INDEX = winsys::helpcmd::Index;
inline constexpr int CMD_AUTO_REFRESH = 306;
inline constexpr int CMD_COPY_MARKED = 307;
inline constexpr int CMD_GO_TO_LINE = 308;
inline constexpr int CMD_LAST_MARKED = 309;
inline constexpr int CMD_PRINT_APPEND = 310;
inline constexpr int CMD_DOWNLOAD = 311;
inline constexpr int CMD_SEND_APPENDS = 312;
inline constexpr int CMD_SET_DEFAULTS = 313;
inline constexpr int CMD_CREATE_APPEND = 314;
inline constexpr int CMD_MODIFY_APPEND = 315;
inline constexpr int CMD_BOOKMARK_LIST = 316;
inline constexpr int CMD_CLEAR_BOOKMARKS = 317;
// This and the next have the same values as the frame controls ID_SUB_FORWARD and ID_SUB_BACK, 114
// and 115. Change a command and its control together, or the two stop matching.
inline constexpr int CMD_SUBJECT_FORWARD = 114;
inline constexpr int CMD_SUBJECT_BACKWARD = 115;
inline constexpr int CMD_WINDOW_FIRST = 501; // "~Window" items 501 .. 520
// The range holds 520 - 501 + 1 = 20 items, as many as kMaxWindows, so the two limits have to move
// together. Counted from 0, command 503 is item 503 - 501 = 2.
inline constexpr int CMD_WINDOW_LAST = 520;

// Pull-downs of the menu bar.
inline constexpr int MENU_FILE = 601;
inline constexpr int MENU_SEARCH = 602;
inline constexpr int MENU_NAVIGATE = 603;
inline constexpr int MENU_FORA = 604;
inline constexpr int MENU_OPTIONS = 605;
inline constexpr int MENU_WINDOW = 500;
// Lies outside 501 .. 520, so a range test for window items does not take it for one of them.
inline constexpr int MENU_WINDOW_PLACEHOLDER = 599;
inline constexpr int MENU_HELP = 606;

// --- Frame controls.
inline constexpr int ID_STATUS = 101;
inline constexpr int ID_STATUS_FRAME = 102;
inline constexpr int ID_MESSAGE = 103;
inline constexpr int ID_MESSAGE_FRAME = 104;
inline constexpr int ID_HOME_BUTTON = 105;
inline constexpr int ID_DRAG_BUTTON = 106;
inline constexpr int ID_NEXT = 110;
inline constexpr int ID_PREV = 111;
inline constexpr int ID_REF_FORWARD = 112;
inline constexpr int ID_REF_BACK = 113;
// Equal to CMD_SUBJECT_FORWARD, unlike ID_NEXT and ID_PREV, whose numbers differ from those of the
// append commands.
inline constexpr int ID_SUB_FORWARD = 114;
inline constexpr int ID_SUB_BACK = 115;

// --- Dialogs and their controls.
inline constexpr int DLG_NEW_FILENAME = 352;
inline constexpr int ID_NEW_FILENAME_CURRENT = 353;
inline constexpr int ID_NEW_FILENAME_ENTRY = 354;
inline constexpr int ID_NEW_FILENAME_BROWSE = 355;

// Control numbers cannot be worked out from the dialog's own: here 448, 450 and 451 lie below 453
// and 456 above it.
inline constexpr int DLG_PROFILE_FILE = 453;
inline constexpr int ID_PROFILE_EXPLANATION = 448;
inline constexpr int ID_PROFILE_LABEL = 450;
inline constexpr int ID_PROFILE_ENTRY = 451;
inline constexpr int ID_PROFILE_MESSAGE = 456;

inline constexpr int DLG_DEFAULTS = 700;
inline constexpr int ID_DEFAULTS_EDITOR = 701;
inline constexpr int ID_DEFAULTS_FORA_DIR = 702;
inline constexpr int ID_DEFAULTS_APPEND_DIR = 703;
inline constexpr int ID_DEFAULTS_SIGNATURE = 704;
inline constexpr int ID_DEFAULTS_TAVTERM = 706;
inline constexpr int ID_DEFAULTS_EMULINK = 707;
// The same number as ID_FIND_HELP and CMD_EXTENDED_HELP, so changing one of the three alone
// separates it from the others.
inline constexpr int ID_DEFAULTS_HELP = 300;

inline constexpr int DLG_GO_TO_LINE = 800;
inline constexpr int ID_GO_TO_LINE_LABEL = 801;
inline constexpr int ID_GO_TO_LINE_ENTRY = 802;

inline constexpr int DLG_FIND = 356;
inline constexpr int ID_FIND_ENTRY = 357;
inline constexpr int ID_FIND_CASE = 358;
inline constexpr int ID_FIND_IN_APPEND = 477;
inline constexpr int ID_FIND_REVERSE = 478;
inline constexpr int ID_FIND_HELP = 300;

inline constexpr int DLG_BOOKMARKS = 600;
// Also the value of MENU_FILE, as one is a control inside a dialog and the other a pull-down of
// the menu bar.
inline constexpr int ID_BOOKMARK_LIST = 601;

// One number serves several dialogs, so it does not tell by itself which dialog the button was
// pressed in.
inline constexpr int ID_SET = 443; // "Set", "OK" and "View" buttons of the dialogs
inline constexpr int ID_CANCEL = 2;

// --- Help panels.
inline constexpr int HELP_CONTENTS = 100;
// One below kHelpTableId, 1999, which numbers a resource and not a panel.
inline constexpr int HELP_KEYS = 1998;
inline constexpr int HELP_DEFAULTS = 2044;
inline constexpr int HELP_REGISTERED = 2045;
inline constexpr int HELP_FIND = 2046;

// --- Limits.
inline constexpr int kMaxWindows = 20;
// The benchmarks' window of 820 by 600 is above both this and the minimum height.
inline constexpr int kMinFrameWidth = 350;
inline constexpr int kMinFrameHeight = 200;
// In milliseconds, so 10000 is ten seconds.
inline constexpr int kStopWaitMs = 10000;

} // namespace talvorn
