#pragma once
// The product information box (472): the program's name, version and credits.
// "~Product information" shows it modal; at start-up it stays up for the
// desktop's logo time and closes itself.  A double-click inside it opens the
// "TVPic" picture window, which shows its two pictures in turn every second.

#include "winsys/resources.h"
#include "winsys/types.h"

namespace talvorn {

inline constexpr int DLG_PRODUCT_INFO = 472;
inline constexpr int ID_PRODUCT_TITLE = 473;
inline constexpr int ID_PRODUCT_VERSION = 474;
inline constexpr int ID_PRODUCT_CREDITS = 475;
inline constexpr int ID_PRODUCT_CLOSE = 443;
inline constexpr int kPictureAuthorFirst = 200;
inline constexpr int kPictureAuthorSecond = 201;
inline constexpr const char* kPictureClass = "TVPic";

// timeout 0: modal, until "Cancel"; else modeless for timeout milliseconds
// (the box is the process's logo dialog meanwhile).  The box, or kNoWindow.
winsys::Window ProductInfoBox(winsys::Window owner, int timeout);

// The picture window while it is open, else kNoWindow.
winsys::Window PictureWindow();

winsys::DialogTemplate ProductInfoTemplate();

} // namespace talvorn
