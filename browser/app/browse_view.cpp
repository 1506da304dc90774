// The browse view: the font table, the window font, painting, the scroll
// bars and status field, scrolling by bar and keyboard, the frame title.

#include "browser/app/app_ids.h"
#include "browser/app/browse_window.h"
#include "browser/app/find_commands.h"
#include "browser/core/navigation.h"
#include "browser/core/reader.h"
#include "browser/core/view.h"
#include "winsys/controls.h"
#include "winsys/frame.h"
#include "winsys/message.h"
#include "winsys/paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>

namespace talvorn {

using namespace winsys;
using browser::BrowserWindowData;
using browser::ScrollAction;
using browser::WindowSettings;

namespace {

// Colour settings are indexes into this table of window-system colours.
constexpr std::array<int, 16> kColourTable = {
    colour::White,     colour::Black,    colour::Blue,    colour::Red,
    colour::Pink,      colour::Green,    colour::Cyan,    colour::Yellow,
    colour::DarkGray,  colour::DarkBlue, colour::DarkRed, colour::DarkPink,
    colour::DarkGreen, colour::DarkCyan, colour::Brown,   colour::PaleGray,
};

// Sizes offered for a scalable fixed-pitch family; index 2 (10 points) is
// the default size of a new installation.
constexpr std::array<int, kFontSizesPerFamily> kScalableSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20};

// Fixed-pitch families known to draw clearly on screen, first when present.
constexpr std::array<const char*, 6> kPreferredFamilies = {"DejaVu Sans Mono", "Liberation Mono",
                                                           "Noto Sans Mono",   "Ubuntu Mono",
                                                           "Courier New",      "Nimbus Mono PS"};
// An index into a family's size list, not a point size: kScalableSizes[2] is 10. DrawsFixedPitch
// uses the same index on families that bring their own sizes, so it checks the length of the list
// first.
constexpr int kDefaultSizeIndex = 2;
// The toolkit's generic fixed-pitch family, for a system without any face
// that draws in fixed pitch.
constexpr const char* kLastResortFamily = "Monospace";

// A line's filled band reaches LineHeight * 17 / 20 above the baseline. The uses multiply before
// they divide, which integer arithmetic needs: a height of 25 gives 425 / 20 = 21, while 17 / 20
// on its own would be 0.
constexpr int kBandTopNumerator = 17;
constexpr int kBandTopDenominator = 20;

// A family the system has from two makers is listed as "Family [maker]";
// the table names it once, by the family alone.
std::string FamilyName(const std::string& listed) {
    // Only a bracket that closes at the very end counts, so "Fixed [Foo]" becomes "Fixed" and
    // "Fixed [Foo] Wide" stays whole. back() is reached only once " [" was found, so the string is
    // not empty there.
    const std::size_t bracket = listed.find(" [");
    return bracket != std::string::npos && listed.back() == ']' ? listed.substr(0, bracket)
                                                                : listed;
}

// A lower rank comes earlier in the table. A family that is not listed gets the length of the
// list, 6, and so ties with the other unlisted ones behind the preferred ones. The maker's suffix
// is taken off first, so it does not cost a family its rank.
int PreferenceOf(const std::string& family) {
    for (std::size_t i = 0; i < kPreferredFamilies.size(); ++i)
        if (FamilyName(family) == kPreferredFamilies[i])
            return static_cast<int>(i);
    return static_cast<int>(kPreferredFamilies.size());
}

// pointSizes and matchNumbers run in parallel: index i in one belongs to index i in the other, so
// both must keep the same length. A scalable face repeats its one match number for each size.
FontFamilyEntry ScalableEntry(const std::string& family, const std::string& face, int match) {
    FontFamilyEntry entry;
    entry.family = family;
    entry.face = face;
    entry.pointSizes.assign(kScalableSizes.begin(), kScalableSizes.end());
    entry.matchNumbers.assign(kScalableSizes.size(), match);
    return entry;
}

// The font database's word on a face is checked where it matters: the
// first entry gives every new window its font, so it must measure as fixed
// pitch (measuring loads the face, which that window draws in anyway).
bool DrawsFixedPitch(const FontFamilyEntry& entry) {
    // Measures at the third size, or at the first when the family has fewer than three. front()
    // needs a size to be there; BuildFontTable sees to that by giving a face without sizes the
    // scalable list.
    const int size = entry.pointSizes.size() > kDefaultSizeIndex
                         ? entry.pointSizes[kDefaultSizeIndex]
                         : entry.pointSizes.front();
    return fontMetrics(FontSpec{entry.face, size, 0}).fixedPitch;
}

// The face a window draws in when its settings name none of the table.
FontSpec FallbackFont() {
    const std::string fixed = fixedPitchFace();
    return FontSpec{fixed.empty() ? kLastResortFamily : fixed, kScalableSizes[kDefaultSizeIndex],
                    0};
}

// Copies the scroll state in window.data to the controls, so the data must be brought up to date
// first. A bar that the frame does not have is skipped.
void SetBars(BrowseWindow& window, const browser::ScrollUpdate& update) {
    const BrowserWindowData& d = window.data;
    const Window vertical = frameControl(window.hwndFrame, frameid::VertScroll);
    const Window horizontal = frameControl(window.hwndFrame, frameid::HorzScroll);
    if (vertical != kNoWindow) {
        setScrollBar(vertical, d.TopLine, d.TopMin, d.TopMax);
        // The thumb shows one page out of the whole text, which is the scroll range plus the page
        // still visible at its end: TopMin 0, TopMax 60 and a page of 40 make 40 out of 100.
        setScrollThumb(vertical, update.page, d.TopMax - d.TopMin + update.page);
    }
    if (horizontal != kNoWindow) {
        // The horizontal bar works in units of scale pixels, not in single pixels. HandleScroll
        // turns a bar position back with HorizontalBarPixels, so the two conversions must agree.
        // The total is held at 1 or more for text narrower than one unit.
        const int scale = browser::HorizontalBarScale(d);
        setScrollBar(horizontal, browser::HorizontalBarPosition(d, d.HorzPos), 0,
                     browser::HorizontalBarPosition(d, d.HorzRange));
        setScrollThumb(horizontal, d.ClientWidth / scale, std::max(d.TextWidth / scale, 1));
    }
    enableWindow(window.hwndHomeButton, update.homeEnabled);
}

// The length test matters: strncmp over zero characters reports a match, so an empty prefix would
// make each line a header.
bool IsHeader(const BrowserWindowData& d, const char* line) {
    const std::size_t length = std::strlen(d.AppendedAtPrefix);
    return length > 0 && std::strncmp(line, d.AppendedAtPrefix, length) == 0;
}

// With one append shown and scrolling across appends switched on, a page key at the edge moves to
// the neighbouring append; otherwise it scrolls by a page. The state is refreshed first because
// the edge tests read TopLine, TopMin and TopMax.
void PageKey(BrowseWindow& window, bool down) {
    BrowserWindowData& d = window.data;
    const bool across = (d.settings.Flags & browser::kFlagScrollAcrossAppends) != 0;
    if (d.OneAppend && across) {
        UpdateScrollAndStatus(window);
        const int page = browser::PageLines(d);
        if (!down && d.TopLine == d.TopMin) {
            HandleCommand(window, CMD_PREVIOUS_APPEND);
            return;
        }
        // Going down, less than a full page left to scroll is enough to move on: with TopMax 100
        // and a page of 30, TopLine 71 goes to the next append while 70 still pages. Going up, the
        // view must stand exactly at TopMin.
        if (down && d.TopMax - page < d.TopLine) {
            HandleCommand(window, CMD_NEXT_APPEND);
            return;
        }
    }
    ScrollVertically(window, browser::VerticalScrollStep(d, down ? ScrollAction::PageDown
                                                                 : ScrollAction::PageUp));
}

// Start-up timing (the benchmark): TALVORN_EXIT_ON_FIRST_APPEND=1 ends the
// program once the first append has been painted, and says so first on
// the standard output, so that the moment is timed and not the ending.
void ExitAfterFirstAppendWhenTimed(const BrowserWindowData& d) {
    // The environment is read once, at the first paint, and the answer is kept for later ones.
    static const bool timed = [] {
        const char* value = std::getenv("TALVORN_EXIT_ON_FIRST_APPEND");
        return value != nullptr && value[0] == '1';
    }();
    if (timed && d.LinesShown > 0 && d.AppStart < d.AppEnd) {
        // _Exit does not flush the standard streams, so buffered output is written out here. The
        // word itself then goes straight to the descriptor, after that output; the - 1 leaves off
        // the terminating null.
        std::fflush(nullptr);
        static constexpr char kPainted[] = "painted\n";
        [[maybe_unused]] const ssize_t written =
            ::write(STDOUT_FILENO, kPainted, sizeof kPainted - 1);
        std::_Exit(0);
    }
}

} // namespace

// Accepts an index from the settings unchecked: 0 to 15 select from the table, and a value outside
// that, such as -1 or 16, gives black.
int ColourOfSetting(int tableIndex) {
    if (tableIndex < 0 || tableIndex >= static_cast<int>(kColourTable.size()))
        return colour::Black;
    return kColourTable[static_cast<std::size_t>(tableIndex)];
}

void BuildFontTable() {
    std::vector<FontFamilyEntry>& table = Process().fontTable;
    table.clear();
    // The faces the table can hold, the preferred families first, else in
    // the database's order; each face's preference is worked out once.
    std::vector<std::pair<int, FontFace>> faces;
    // Only plain fixed-pitch faces are kept. Reading face.family beside std::move(face) is in
    // order, since the move is only a cast until the pair is built, after both arguments have been
    // worked out.
    for (FontFace& face : enumerateFonts())
        if (face.fixedPitch && !face.bold && !face.italic)
            faces.emplace_back(PreferenceOf(face.family), std::move(face));
    // The sort must be stable: faces of equal rank, such as the unlisted ones, keep the database's
    // order. That order also decides which face stands for a family listed more than once, as the
    // first one wins below.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [preference, face] : faces) {
        const std::string family = FamilyName(face.family);
        const bool known = std::any_of(table.begin(), table.end(), [&](const FontFamilyEntry& e) {
            return e.family == family;
        });
        if (known)
            continue;
        if (static_cast<int>(table.size()) >= kMaxFontFamilies) {
            table.clear();
            return;
        }
        FontFamilyEntry entry;
        // An outline face, or one that reports no sizes, gets the standard size list. Other faces
        // offer their own sizes in the order given, cut off at kFontSizesPerFamily.
        if (face.outline || face.pointSizes.empty()) {
            entry = ScalableEntry(family, face.face, face.matchNumber);
        } else {
            entry.family = family;
            entry.face = face.face;
            for (int size : face.pointSizes)
                if (static_cast<int>(entry.pointSizes.size()) < kFontSizesPerFamily)
                    entry.pointSizes.push_back(size);
            entry.matchNumbers.assign(entry.pointSizes.size(), face.matchNumber);
        }
        table.push_back(std::move(entry));
    }
    // Only the front entry is measured, and dropped until one passes; entries behind it stay
    // unmeasured.
    while (!table.empty() && !DrawsFixedPitch(table.front()))
        table.erase(table.begin());
    // Without a face the database calls fixed pitch, the face that measures
    // so (the desktop's own when it does).
    if (table.empty()) {
        const FontSpec fallback = FallbackFont();
        table.push_back(ScalableEntry(fallback.face, fallback.face, 0));
    }
}

// The family and size settings are indexes into the font table and are checked before use. If
// either is out of range the window keeps the font it has, and only a window without a face gets
// the fallback. Measuring comes last, on whichever font was settled.
void CreateWindowFont(BrowseWindow& window) {
    const WindowSettings& s = window.data.settings;
    const auto& table = Process().fontTable;
    if (s.FontFamily >= 0 && s.FontFamily < static_cast<int>(table.size())) {
        const FontFamilyEntry& family = table[static_cast<std::size_t>(s.FontFamily)];
        if (s.FontSize >= 0 && s.FontSize < static_cast<int>(family.pointSizes.size()))
            window.font = FontSpec{
                family.face, family.pointSizes[static_cast<std::size_t>(s.FontSize)], s.FontAttrs};
    }
    if (window.font.face.empty())
        window.font = FallbackFont();
    MeasureFont(window);
}

// Each measure has a floor, so a font that reports nothing useful cannot put a zero into later
// divisions, such as those by LineHeight in PaintLines. CharAdvance keeps its fraction while
// CharWidth is rounded: 7.6 gives 8. TextWidth comes last, when the new measures are in place.
void MeasureFont(BrowseWindow& window) {
    const FontMetrics metrics = fontMetrics(window.font);
    BrowserWindowData& d = window.data;
    d.CharAdvance = metrics.charAdvance > 0 ? metrics.charAdvance : 1.0;
    d.CharWidth = std::max(static_cast<int>(std::lround(d.CharAdvance)), 1);
    d.LineHeight = std::max(metrics.maxBaselineExtent, 1);
    d.Descender = metrics.descender;
    d.TextWidth = browser::TextWidthOf(d);
}

void UpdateScrollAndStatus(BrowseWindow& window) {
    const browser::ScrollUpdate update = browser::UpdateScrollAndStatus(window.data);
    SetBars(window, update);
}

void SetTitle(BrowseWindow& window) {
    const bool minimised = frameState(window.hwndFrame) == FrameState::Minimised;
    setWindowText(window.hwndFrame, browser::TitleText(window.data, minimised));
}

// The menu, title and bars are set at once, while the text is only marked for repainting.
void RefreshView(BrowseWindow& window) {
    SyncMenuStates(window);
    SetTitle(window);
    UpdateScrollAndStatus(window);
    invalidate(window.hwndClient);
}

void PaintClient(BrowseWindow& window) {
    auto painter = beginPaint(window.hwndClient);
    if (!painter)
        return;
    PaintLines(window, *painter);
    ExitAfterFirstAppendWhenTimed(window.data);
}

// Heights are counted from the bottom of the window, so later lines have smaller y values and
// area.top is the larger edge. Lines are numbered from 0 and the range drawn is first up to, but
// not including, end.
void PaintLines(BrowseWindow& window, Painter& painter) {
    BrowserWindowData& d = window.data;
    const WindowSettings& s = d.settings;
    const int plainFg = ColourOfSetting(s.PlainFg);
    const int plainBg = ColourOfSetting(s.PlainBg);

    // Steps 1 and 2: background, font, bars and status.  While a mark is
    // dragged the picture is painted over as it stands, every line band
    // filled, so that it does not flicker.
    const Rect area = painter.updateRect();
    const bool keepBackground = PaintKeepsBackground(window);
    if (!keepBackground)
        painter.fillRect(area, plainBg);
    painter.setFont(window.font);
    UpdateScrollAndStatus(window);
    if (d.LinesShown == 0 || d.LineHeight <= 0)
        return;

    // Step 3: the lines that meet the area.
    const int page = browser::PageLines(d);
    int first = std::max(d.FirstLine, (d.ClientHeight - area.top) / d.LineHeight + d.TopLine);
    int end = std::min(d.LineCount, page + d.TopLine + 1);
    end = std::min(end, (d.ClientHeight - area.bottom) / d.LineHeight + d.TopLine + 1);
    if (d.OneAppend && d.AppStart < d.AppEnd) {
        first = std::max(first, d.AppStart);
        end = std::min(end, d.AppEnd);
    }

    // Steps 4 and 5: each line in its colours.
    const bool numbers = (s.Flags & browser::kFlagLineNumbers) != 0;
    // Text starts one character in from the left edge and moves left as HorzPos grows.
    const int x = d.CharWidth - d.HorzPos;
    std::string numbered;
    for (int line = first; line < end; ++line) {
        // y is the baseline. With ClientHeight 400, LineHeight 20, Descender 3 and line equal to
        // TopLine, y is 383 and the band runs from 380 to 383 + 17 = 400.
        const int y = d.ClientHeight + d.Descender - (line - d.TopLine + 1) * d.LineHeight;
        const Rect band{area.left, y - d.Descender, area.right,
                        y + d.LineHeight * kBandTopNumerator / kBandTopDenominator};
        const char* text = browser::LineText(d, line);
        int foreground = plainFg;
        // The order sets the precedence: a header keeps its colours even inside a mark. MarkFirst
        // and MarkLast count from 1, hence line + 1, and a MarkFirst of 0 means no mark. A plain
        // band must be filled when the background was kept, or the old text would show through.
        if (IsHeader(d, text)) {
            painter.fillRect(band, ColourOfSetting(s.HeaderBg));
            foreground = ColourOfSetting(s.HeaderFg);
        } else if (d.MarkFirst > 0 && line + 1 >= d.MarkFirst && line + 1 <= d.MarkLast) {
            painter.fillRect(band, ColourOfSetting(s.MarkedBg));
            foreground = ColourOfSetting(s.MarkedFg);
        } else if (!numbers || keepBackground) {
            painter.fillRect(band, plainBg);
        }
        if (numbers) {
            char number[16];
            std::snprintf(number, sizeof number, "%05d ", line + 1);
            numbered.assign(number).append(text);
            painter.drawText(x, y, numbered, foreground);
        } else {
            painter.drawText(x, y, text, foreground);
        }
    }

    // Step 6: the found text.
    if (d.FoundShown && d.CurLine >= first && d.CurLine < end) {
        const int y = d.ClientHeight + d.Descender - (d.CurLine - d.TopLine + 1) * d.LineHeight;
        const Rect band{d.FoundLeft - d.HorzPos, y - d.Descender, d.FoundRight - d.HorzPos,
                        y + d.LineHeight * kBandTopNumerator / kBandTopDenominator};
        painter.fillRect(band, ColourOfSetting(s.MarkedBg));
        painter.drawText(d.FoundLeft - d.HorzPos, y, d.FoundText, ColourOfSetting(s.MarkedFg));
    }
}

// A positive step goes towards later lines, and the picture moves up: 3 lines of 20 pixels move it
// by 60. The step is not limited here, so callers must pass one that keeps TopLine in range.
// TopLine changes before updateWindow because painting the uncovered strip reads it.
void ScrollVertically(BrowseWindow& window, int step) {
    if (step == 0)
        return;
    BrowserWindowData& d = window.data;
    d.TopLine += step;
    scrollWindow(window.hwndClient, 0, step * d.LineHeight);
    UpdateScrollAndStatus(window);
    updateWindow(window.hwndClient);
}

// The step is in pixels. Moving right in the text shifts the picture left, hence the minus sign.
// As with the vertical step, the caller keeps it in range.
void ScrollHorizontally(BrowseWindow& window, int step) {
    if (step == 0)
        return;
    window.data.HorzPos += step;
    scrollWindow(window.hwndClient, -step, 0);
    UpdateScrollAndStatus(window);
    updateWindow(window.hwndClient);
}

// The high word of mp2 holds the scroll code and the low word the slider position, read as signed.
// Tracking and the final slider position are handled alike, so the text follows the slider while
// it is dragged. Other codes are ignored.
void HandleScroll(BrowseWindow& window, bool vertical, MsgParam mp2) {
    const int code = highWord(mp2);
    const int position = lowShort(mp2);
    BrowserWindowData& d = window.data;
    ScrollAction action;
    switch (code) {
    case scroll::LineUp:
        action = ScrollAction::LineUp;
        break;
    case scroll::LineDown:
        action = ScrollAction::LineDown;
        break;
    case scroll::PageUp:
        action = ScrollAction::PageUp;
        break;
    case scroll::PageDown:
        action = ScrollAction::PageDown;
        break;
    case scroll::SliderTrack:
    case scroll::SliderPosition:
        action = ScrollAction::Thumb;
        break;
    default:
        return;
    }
    if (vertical) {
        ScrollVertically(window, browser::VerticalScrollStep(d, action, position));
    } else {
        const int pixels = browser::HorizontalBarPixels(d, position);
        ScrollHorizontally(window, browser::HorizontalScrollStep(d, action, pixels));
    }
}

// Returns true when the key was used here. Key releases and messages without a virtual key return
// false, as do keys not listed. The state is refreshed before the switch because the steps are
// worked out from it.
bool HandleKey(BrowseWindow& window, MsgParam mp1, MsgParam mp2) {
    const int flags = lowWord(mp1);
    if ((flags & keyflag::KeyUp) || !(flags & keyflag::VirtualKey))
        return false;
    BrowserWindowData& d = window.data;
    const bool ctrl = (flags & keyflag::Ctrl) != 0;
    UpdateScrollAndStatus(window);
    switch (highWord(mp2)) {
    case vkey::Up:
        ScrollVertically(window, browser::VerticalScrollStep(d, ScrollAction::LineUp));
        return true;
    case vkey::Down:
        ScrollVertically(window, browser::VerticalScrollStep(d, ScrollAction::LineDown));
        return true;
    case vkey::Left:
        ScrollHorizontally(window, browser::HorizontalScrollStep(d, ScrollAction::LineUp));
        return true;
    case vkey::Right:
        ScrollHorizontally(window, browser::HorizontalScrollStep(d, ScrollAction::LineDown));
        return true;
    case vkey::PageUp:
        PageKey(window, false);
        return true;
    case vkey::PageDown:
        PageKey(window, true);
        return true;
    case vkey::Home:
        // Ctrl goes to the beginning by command. Without it, Home goes to the first line of a
        // single append, or else to the left edge. The step is target minus present position:
        // TopMin 100 and TopLine 130 give -30.
        if (ctrl) {
            HandleCommand(window, CMD_BEGINNING);
        } else if (d.OneAppend) {
            ScrollVertically(window, d.TopMin - d.TopLine);
        } else {
            ScrollHorizontally(window, -d.HorzPos);
        }
        return true;
    case vkey::End:
        if (ctrl) {
            HandleCommand(window, CMD_END);
        } else if (d.OneAppend) {
            ScrollVertically(window, d.TopMax - d.TopLine);
        } else {
            ScrollHorizontally(window, browser::EndPosition(d) - d.HorzPos);
        }
        return true;
    default:
        return false;
    }
}

// Unlike the Home key, the button resets both directions: first to the left edge, then to the top
// of the single append, or by command to the beginning.
void HomeButton(BrowseWindow& window) {
    ScrollHorizontally(window, -window.data.HorzPos);
    if (window.data.OneAppend)
        ScrollVertically(window, window.data.TopMin - window.data.TopLine);
    else
        HandleCommand(window, CMD_BEGINNING);
}

} // namespace talvorn
