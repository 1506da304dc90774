#pragma once
// The option dialogs of a browse window: "Set Colors" (359) for the colours
// of the four kinds of text and "Set Font" (421) for the window font.  Both
// are modal and change the window's own settings; the caller repaints (and
// remakes the font) when they end with "Set".

#include "browser/app/browse_window.h"
#include "winsys/resources.h"

namespace talvorn {

inline constexpr int DLG_COLOURS = 359;
inline constexpr int ID_COLOUR_FIRST = 400; // colour buttons 400 .. 415
inline constexpr int ID_COLOUR_LAST = 415;
inline constexpr int ID_COLOUR_BACKGROUND = 416;
inline constexpr int ID_COLOUR_FOREGROUND = 419;
inline constexpr int ID_COLOUR_SAMPLE = 420;
inline constexpr int ID_COLOUR_KINDS = 431;

inline constexpr int DLG_FONT = 421;
inline constexpr int ID_FONT_FAMILIES = 422;
inline constexpr int ID_FONT_SIZES = 423;
inline constexpr int ID_FONT_SAMPLE = 430;
inline constexpr int ID_FONT_UNDERSCORE = 436;
inline constexpr int ID_FONT_ITALIC = 437;
inline constexpr int ID_FONT_STRIKEOUT = 438;
inline constexpr int ID_FONT_BOLD = 439;
inline constexpr int ID_FONT_FAMILY_LABEL = 424;
inline constexpr int ID_FONT_SIZE_LABEL = 425;

// 1 after "Set", 0 after "Cancel".
int ColoursDialog(BrowseWindow& window);
int FontDialog(BrowseWindow& window);

winsys::DialogTemplate ColoursDialogTemplate();
winsys::DialogTemplate FontDialogTemplate();

} // namespace talvorn
