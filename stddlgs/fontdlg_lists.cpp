// The font dialog's lists: families with their device markers, styles
// (the faces of a family, foreign faces and synthesized styles), sizes and
// the size entry, the emphasis boxes, matching the font and the sample.

#include "stddlgs/fontdlg_internal.h"

#include "stddlgs/nls.h"

#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/msgbox.h"
#include "winsys/paint.h"
#include "winsys/window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace stddlgs {

namespace {

using namespace winsys;

// Point sizes are 16.16 fixed-point numbers, so 12 points is 786432 and 12.5 points is 819200.
// Font metrics count in tenths of a point instead, where 12.5 points is 125; fillSizes converts
// one way and tenthsOf the other.
constexpr std::int32_t kFixedOne = 65536;
constexpr int kTenthsPerPoint = 10;
constexpr std::uint32_t kTypeItalic = 1;
constexpr std::uint32_t kTypeOblique = 4;
constexpr std::uint32_t kTypeRounded = 16;
constexpr std::uint32_t kEmphasisUnderline = 2;
constexpr std::uint32_t kEmphasisOutline = 8;
constexpr std::uint32_t kEmphasisStrikeout = 16;
// A weight class in the range 1-9, not a table index: the row of aszWeight that names it is
// kWeightBold - 1.
constexpr int kWeightBold = 7;
constexpr int kTypeNameNormal = 0;
constexpr int kTypeNameItalic = 1;
constexpr int kSampleX = 5;
constexpr int kSampleY = 14;
constexpr std::uint16_t kFattrsLength = 56;
constexpr std::uint16_t kFontUseOutline = 4;
constexpr std::uint16_t kFontUseBitmap = 2;
constexpr std::uint16_t kProcessCodePage = 850;
constexpr std::uint16_t kSymbolCodePage = 65400;
constexpr std::size_t kItemBuffer = 128;

// The procedures the controls had before SubclassFontControls replaced them. They are set once and
// then shared by the dialogs of the process; the subclass procedures pass on to them whatever they
// don't handle themselves.
WindowProc staticClassProc = nullptr;
WindowProc entryClassProc = nullptr;
WindowProc comboClassProc = nullptr;

// Sets the filling bit for as long as it lives, so notifications the
// dialog's own changes cause are not taken for the user's.
class Filling {
public:
    // Only the filling bit is remembered, not the whole state word. Nested fillings therefore
    // work: when an inner one ends, the bit stays set for the outer one, and other fsState bits
    // changed in the meantime survive.
    explicit Filling(FONTDLGINST& inst) : inst_(inst), before_(inst.fsState & kFontStateFilling) {
        inst_.fsState |= kFontStateFilling;
    }
    ~Filling() { inst_.fsState = (inst_.fsState & ~kFontStateFilling) | before_; }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

private:
    FONTDLGINST& inst_;
    std::uint16_t before_;
};

// Reads at most kFaceBytes bytes, so a name that fills its field without a terminating zero does
// not run on into the next field.
std::string nameOf(const char* field) {
    return std::string(field, strnlen(field, kFaceBytes));
}

// The index and the buffer size travel together in the first parameter. The buffer starts as an
// empty string, so a query that stores nothing yields an empty text.
std::string itemAt(Window dialog, int id, int index) {
    char text[kItemBuffer] = "";
    sendItem(dialog, id, msg::ListQueryItemText, makeParam(index, sizeof text), fromPointer(text));
    return text;
}

// Takes a snapshot in list order, so a position in the vector is also the item's index in the list
// for as long as the list is not changed.
std::vector<std::string> itemsOf(Window dialog, int id) {
    std::vector<std::string> texts;
    const int count = static_cast<int>(sendItem(dialog, id, msg::ListQueryItemCount));
    for (int i = 0; i < count; ++i)
        texts.push_back(itemAt(dialog, id, i));
    return texts;
}

// Callers take a negative result to mean that nothing is selected.
int selectionOf(Window dialog, int id) {
    return static_cast<int>(sendItem(dialog, id, msg::ListQuerySelection, listindex::First));
}

// Only state 1 counts as checked; the undetermined state 2 of a three-state box does not.
bool checked(Window dialog, int id) {
    return sendItem(dialog, id, msg::ButtonQueryCheck) == 1;
}

// The family lives in the caller's buffer and is read afresh on every call, so a change made by
// chooseFamily shows at once. The length is limited by cbFamily, and a missing buffer reads as an
// empty name.
std::string familyText(const FONTDIALOGREC& record) {
    const char* family = FarText(record.pszFamily);
    return family == nullptr ? std::string()
                             : std::string(family, strnlen(family, record.cbFamily));
}

struct DeviceInUse {
    int which;
    FontDevice handle;
    // Points into the instance data's aszShort, so an entry must not outlive the instance.
    const char* marker;
};

// The devices whose boxes are checked.
std::vector<DeviceInUse> devicesInUse(Window dialog, const FONTDLGINST& inst,
                                      const FONTDIALOGREC& record) {
    // The display must come before the printer. addWithMarker turns a marker into the one for both
    // devices only when a printer font meets a name the display has already listed; in the reverse
    // order such names would keep the printer marker. With neither box checked the result is empty
    // and the lists stay empty.
    std::vector<DeviceInUse> devices;
    if (record.hpsScreen != 0 && checked(dialog, DID_DISPLAY_FILTER))
        devices.push_back({kDisplay, record.hpsScreen, inst.aszShort[kShortBlank]});
    if (record.hpsPrinter != 0 && checked(dialog, DID_PRINTER_FILTER))
        devices.push_back({kPrinter, record.hpsPrinter, inst.aszShort[kShortPrinterMark]});
    return devices;
}

bool isOutline(const FontMetricsRecord& font) {
    return (font.fsDefn & kFontDefnOutline) != 0;
}

// An outline font, or a bitmap font made for the device's resolution.
bool qualifies(const FontMetricsRecord& font, Size resolution) {
    return isOutline(font) ||
           (font.sXDeviceRes == resolution.cx && font.sYDeviceRes == resolution.cy);
}

// Exactly one bit of each pair is set, which lets DefaultFontFilter judge outline against bitmap
// and fixed against proportional separately.
int kindBits(const FontMetricsRecord& font) {
    const std::uint32_t outline = isOutline(font) ? FNTI_OUTLINE : FNTI_BITMAP;
    const std::uint32_t pitch = (font.fsType & kFontTypeFixed) ? FNTI_FIXED : FNTI_PROPORTIONAL;
    return static_cast<int>(outline | pitch);
}

// Lists a name once in the sorted hidden list and at the same place, with
// the device's marker, in the shown list; a printer entry of a name already
// listed for the display turns its marker into "*".
void addWithMarker(Window dialog, const FONTDLGINST& inst, int sortList, int shownList,
                   const std::string& name, const char* marker, int kind, std::uint32_t listBit) {
    // The hidden list holds bare names and the shown list the same names behind a marker. Index i
    // must mean the same name in both, so they are cleared together and each insertion goes to
    // both at one position. Sorting by the shown text would group names by marker instead.
    const std::vector<std::string> names = itemsOf(dialog, sortList);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name)
            continue;
        const std::string shown = itemAt(dialog, shownList, static_cast<int>(i));
        const bool printerNow = std::strcmp(marker, inst.aszShort[kShortPrinterMark]) == 0;
        if (printerNow && !shown.empty() && shown[0] == inst.aszShort[kShortBlank][0])
            sendItem(dialog, shownList, msg::ListSetItemText, static_cast<MsgParam>(i),
                     fromPointer((inst.aszShort[kShortBothMark] + name).c_str()));
        // A name already listed never reaches the filter again, so the kind of the first font that
        // passed decides for the entry.
        return;
    }
    // The dialog's filter may refuse the name by answering 0. A refusal leaves no trace, so the
    // next font with this name is asked about again, and a family is listed as soon as one of its
    // fonts passes.
    if (send(dialog, FNTM_FILTER, fromPointer(name.c_str()),
             makeParam(static_cast<int>(listBit), kind)) == 0)
        return;
    // The order is that of std::string, by bytes and not by language, so uppercase letters sort
    // before lowercase ones. With "Courier" and "Helv" listed, "Dutch" stops at position 1 and
    // pushes "Helv" to 2.
    std::size_t position = 0;
    while (position < names.size() && names[position] < name)
        ++position;
    const auto at = static_cast<MsgParam>(position);
    sendItem(dialog, sortList, msg::ListInsertItem, at, fromPointer(name.c_str()));
    sendItem(dialog, shownList, msg::ListInsertItem, at,
             fromPointer((std::string(marker) + name).c_str()));
}

// Drops exactly one byte, so the markers must be one character long.
std::string withoutMarker(const std::string& text) {
    return text.empty() ? text : text.substr(1);
}

std::string selectedFamily(Window dialog) {
    const int index = selectionOf(dialog, DID_NAME);
    return index < 0 ? std::string() : withoutMarker(itemAt(dialog, DID_NAME, index));
}

// --- Styles

struct StyleValues {
    // A style text that names no weight or width means the normal class, 5, in both; "Bold" alone
    // thus gives weight 7 and width 5.
    std::uint16_t weight = kClassNormal;
    std::uint16_t width = kClassNormal;
    std::uint32_t type = 0;
    bool keptAsText = false; // foreign, or a word no table knows
};

// The result is the class, 1-9, which is the row index plus one; that leaves 0 free to mean that
// the word is not in the table. widthPosition answers in the same way.
int positionIn(const char (*table)[kWeightBytes], const std::string& word) {
    for (int i = 0; i < kClasses; ++i) {
        if (word == table[i])
            return i + 1;
    }
    return 0;
}

int widthPosition(const FONTDLGINST& inst, const std::string& word) {
    for (int i = 0; i < kClasses; ++i) {
        if (word == inst.aszWidth[i])
            return i + 1;
    }
    return 0;
}

// Row 0 of aszType is the normal name and has no bit, so the search starts at row 1; rows 1, 2 and
// 3 give bits 1, 4 and 16.
std::uint32_t typeBit(const FONTDLGINST& inst, const std::string& word) {
    const std::uint32_t bits[] = {kTypeItalic, kTypeOblique, kTypeRounded};
    for (int i = 1; i < kTypeNames; ++i) {
        if (word == inst.aszType[i])
            return bits[i - 1];
    }
    return 0;
}

// Turns a listed style back into classes and type bits, the reverse of what CurrentFaceName
// builds. Since the text is cut at blanks, a table name can match only if it is a single word.
StyleValues parseStyle(const FONTDLGINST& inst, const std::string& text) {
    StyleValues values;
    // A leading "<" marks the foreign faces that styleTextOf wraps in "<<" and ">>"; their text is
    // kept whole and not searched for class words. An empty text, as when nothing is selected, is
    // treated likewise.
    if (text.empty() || text[0] == '<') {
        values.keptAsText = true;
        return values;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        // Two blanks in a row give an empty word between them, which is not an unknown word and
        // must not set keptAsText.
        if (word.empty())
            continue;
        // The tables are tried in the order weight, width, type, and the first hit wins. A later
        // weight or width replaces an earlier one, while type bits add up. One unknown word makes
        // the whole text kept, though the values found so far remain.
        if (const int weight = positionIn(inst.aszWeight, word); weight != 0)
            values.weight = static_cast<std::uint16_t>(weight);
        else if (const int width = widthPosition(inst, word); width != 0)
            values.width = static_cast<std::uint16_t>(width);
        else if (const std::uint32_t bit = typeBit(inst, word); bit != 0)
            values.type |= bit;
        else
            values.keptAsText = true;
    }
    return values;
}

std::string styleTextOf(const FONTDLGINST& inst, const std::string& family, const std::string& face,
                        bool& foreign) {
    // With the family "Helv", the face "Helv" gives the normal name, "Helv Bold" gives "Bold", and
    // "Helvetica" is foreign because no blank follows the family name.
    if (face == family)
        return inst.aszType[kTypeNameNormal];
    if (face.size() > family.size() + 1 && face.compare(0, family.size(), family) == 0 &&
        face[family.size()] == ' ')
        return face.substr(family.size() + 1);
    // The flag is only ever raised here, never cleared, so a caller looping over fonts learns
    // whether at least one face was foreign. The brackets are what parseStyle and CurrentFaceName
    // later recognize.
    foreign = true;
    return "<<" + face + ">>";
}

std::string selectedStyle(Window dialog) {
    const int index = selectionOf(dialog, DID_STYLE);
    return index < 0 ? std::string() : withoutMarker(itemAt(dialog, DID_STYLE, index));
}

// Keeps one byte back for the terminating zero and cuts longer text. The size must be at least 1,
// because size - 1 is unsigned and would wrap around at 0.
void setBounded(char* target, std::size_t size, const std::string& text) {
    CopyText(target, size, text.c_str(), std::min(text.size(), size - 1));
}

// --- Devices and faces of the current choice

int chosenDevice(const FONTDIALOGREC& record) {
    // The printer is chosen only for a family that it alone has. A family on both devices, or with
    // neither flag set, is measured on the display.
    return (record.flOptions & FNTO_ON_PRINTER) && !(record.flOptions & FNTO_ON_DISPLAY) ? kPrinter
                                                                                         : kDisplay;
}

FontDevice deviceHandle(const FONTDIALOGREC& record, int which) {
    return which == kPrinter ? record.hpsPrinter : record.hpsScreen;
}

// The fonts of the face on the device; the family's when no font has that
// face name (a synthesized style).
std::vector<FontMetricsRecord> fontsOfChoice(Window dialog, const FONTDIALOGREC& record,
                                             const std::string& face) {
    const int which = chosenDevice(record);
    const Size resolution = fontDeviceResolution(deviceHandle(record, which));
    const std::string family = familyText(record);
    std::vector<FontMetricsRecord> ofFace;
    std::vector<FontMetricsRecord> ofFamily;
    // Works on the dialog's own copy of the fonts, so no cache lock is needed. If the face "Helv
    // Bold" has no font of its own, the result is the fonts of the family "Helv", whose sizes then
    // stand for the synthesized style.
    for (const FontMetricsRecord& font : DeviceFontsOf(dialog, which)) {
        if (!qualifies(font, resolution))
            continue;
        if (nameOf(font.szFacename) == face)
            ofFace.push_back(font);
        else if (nameOf(font.szFamilyname) == family)
            ofFamily.push_back(font);
    }
    return ofFace.empty() ? ofFamily : ofFace;
}

// Outline when any font of the choice is (or none is listed: a face the
// device makes up scales).
bool outlineChoice(const std::vector<FontMetricsRecord>& fonts) {
    return fonts.empty() || std::any_of(fonts.begin(), fonts.end(),
                                        [](const FontMetricsRecord& f) { return isOutline(f); });
}

// --- Sizes

void insertSize(Window dialog, std::int32_t size, const std::string& text) {
    // Sizes pass the same filter message as names, with the list bit FNTI_SIZE and a kind of 0.
    if (send(dialog, FNTM_FILTER, fromPointer(text.c_str()), makeParam(FNTI_SIZE, 0)) == 0)
        return;
    // The list is kept ascending and without duplicates by the numbers in the item handles, not by
    // the texts, where "10" would come before "8". With 8, 10 and 12 listed, 11 goes in at
    // position 2 and a second 10 is dropped.
    const int count = static_cast<int>(sendItem(dialog, DID_SIZE, msg::ListQueryItemCount));
    int position = 0;
    for (; position < count; ++position) {
        const auto existing = static_cast<std::int32_t>(
            sendItem(dialog, DID_SIZE, msg::ListQueryItemHandle, position));
        if (existing == size)
            return;
        if (existing > size)
            break;
    }
    sendItem(dialog, DID_SIZE, msg::ListInsertItem, position, fromPointer(text.c_str()));
    // The handle must follow the insertion at once: later insertions compare against it, and
    // sizeIndex and takeListedSize read the size from it rather than parse the text.
    sendItem(dialog, DID_SIZE, msg::ListSetItemHandle, position, size);
}

// Takes sizes separated by blanks, such as "8 10 12". Words that are empty or that ParseSize
// refuses are skipped, and the rest are listed in the form SizeText gives them, so the list need
// not be sorted or uniform.
void addSizeList(Window dialog, const char* list) {
    const std::string text = list;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        std::int32_t size = 0;
        if (!word.empty() && ParseSize(word.c_str(), size))
            insertSize(dialog, size, SizeText(size));
    }
}

// Compares the fixed-point values exactly, so a size close to a listed one is not found; -1 means
// absent.
int sizeIndex(Window dialog, std::int32_t size) {
    const int count = static_cast<int>(sendItem(dialog, DID_SIZE, msg::ListQueryItemCount));
    for (int i = 0; i < count; ++i) {
        if (static_cast<std::int32_t>(sendItem(dialog, DID_SIZE, msg::ListQueryItemHandle, i)) ==
            size)
            return i;
    }
    return -1;
}

// Rebuilds the size list for the current face and then brings list, entry and record into
// agreement. It must run after family and style are stored, since CurrentFaceName is built from
// them.
void fillSizes(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record) {
    Filling filling(inst);
    sendItem(dialog, DID_SIZE, msg::ListDeleteAll);
    const std::vector<FontMetricsRecord> fonts =
        fontsOfChoice(dialog, record, CurrentFaceName(inst, record));
    const bool outline = outlineChoice(fonts);
    inst.fsFontKind = outline ? kFontKindOutline : 0;
    // A bitmap choice offers just the sizes its fonts exist in. An outline choice, or one limited
    // by FS_OUTLINE_ONLY, offers the caller's size list or else the default one; with
    // FS_BITMAP_ONLY an outline choice lists no sizes.
    const bool bitmapSizes = !outline && !(record.flStyle & FS_OUTLINE_ONLY);
    if (bitmapSizes) {
        for (const FontMetricsRecord& font : fonts) {
            // Tenths of a point become fixed point: 120 gives 120 * 65536 / 10 = 786432, which is
            // 12 points.
            const std::int32_t size = font.sNominalPointSize * kFixedOne / kTenthsPerPoint;
            insertSize(dialog, size, SizeText(size));
        }
    } else if (!(record.flStyle & FS_BITMAP_ONLY)) {
        const char* list = FarText(record.pszSizeList);
        addSizeList(dialog, list != nullptr ? list : inst.szDefaultSizes);
    }
    const int held = sizeIndex(dialog, record.fxPointSize);
    // A bitmap font can't be had in a size it lacks, so the smallest listed size replaces the
    // record's. The count is checked because the filter may have refused every size.
    if (bitmapSizes && held < 0 && sendItem(dialog, DID_SIZE, msg::ListQueryItemCount) > 0) {
        sendItem(dialog, DID_SIZE, msg::ListSelectItem, 0, 1);
        const auto first =
            static_cast<std::int32_t>(sendItem(dialog, DID_SIZE, msg::ListQueryItemHandle, 0));
        const std::string text = SizeText(first);
        setItemText(dialog, DID_SIZE, text);
        // Notifications are ignored while filling, so the new size has to be announced by this
        // explicit message.
        send(dialog, FNTM_SIZE_CHANGED, fromPointer(text.c_str()), first);
        return;
    }
    if (held >= 0)
        sendItem(dialog, DID_SIZE, msg::ListSelectItem, held, 1);
    // The entry shows the record's size even when the list lacks it, as a scalable font may have a
    // size that was typed in.
    setItemText(dialog, DID_SIZE, SizeText(record.fxPointSize));
}

// --- Styles list

void chooseStyle(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record) {
    const std::string text = selectedStyle(dialog);
    const StyleValues values = parseStyle(inst, text);
    // The kept text must be stored before the style message goes out, because CurrentFaceName
    // reads it when the font is matched in answer to that message.
    inst.fSynthStyle = values.keptAsText ? 1 : 0;
    setBounded(inst.szSynthStyle, sizeof inst.szSynthStyle, values.keptAsText ? text : "");
    // The message carries new and old values side by side. Only weight, width and type come from
    // the style text; emphasis and masks pass through unchanged. The structure lives on the stack,
    // so the message must be sent and not posted.
    STYLECHANGE change{};
    change.usWeight = values.weight;
    change.usWeightOld = record.usWeight;
    change.usWidth = values.width;
    change.usWidthOld = record.usWidth;
    change.flType = values.type;
    change.flTypeOld = record.flType;
    change.flTypeMask = record.flTypeMask;
    change.flTypeMaskOld = record.flTypeMask;
    change.flEmphasis = change.flEmphasisOld = record.flEmphasis;
    change.flEmphasisMask = change.flEmphasisMaskOld = record.flEmphasisMask;
    send(dialog, FNTM_STYLE_CHANGED, fromPointer(&change), 0);
    // Which sizes exist depends on the face, so the size list is rebuilt after the style change
    // has been announced.
    fillSizes(dialog, inst, record);
    invalidate(item(dialog, DID_SAMPLE));
}

int matchingStyle(Window dialog, const FONTDLGINST& inst, const FONTDIALOGREC& record) {
    const std::vector<std::string> styles = itemsOf(dialog, DID_STYLE);
    // Only these three type bits can come out of a style text. Other bits in the record's flType
    // are masked off, as they would otherwise prevent every match.
    const std::uint32_t typeBits = kTypeItalic | kTypeOblique | kTypeRounded;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const StyleValues values = parseStyle(inst, withoutMarker(styles[i]));
        if (!values.keptAsText && values.weight == record.usWeight &&
            values.width == record.usWidth && values.type == (record.flType & typeBits))
            return static_cast<int>(i);
    }
    // Without an exact match the first style is taken. Callers make sure the list is not empty
    // before they select it.
    return 0;
}

void fillStyles(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record) {
    {
        Filling filling(inst);
        sendItem(dialog, DID_STYLE, msg::ListDeleteAll);
        sendItem(dialog, kStyleSortList, msg::ListDeleteAll);
        // The family is read from the list, not from the record, so the family list must have its
        // selection before the styles are filled.
        const std::string family = selectedFamily(dialog);
        bool foreign = false;
        for (const DeviceInUse& device : devicesInUse(dialog, inst, record)) {
            const Size resolution = fontDeviceResolution(device.handle);
            for (const FontMetricsRecord& font : DeviceFontsOf(dialog, device.which)) {
                if (nameOf(font.szFamilyname) != family || !qualifies(font, resolution))
                    continue;
                const std::string style =
                    styleTextOf(inst, family, nameOf(font.szFacename), foreign);
                addWithMarker(dialog, inst, kStyleSortList, DID_STYLE, style, device.marker,
                              kindBits(font), FNTI_STYLE);
            }
        }
        const int familyIndex = selectionOf(dialog, DID_NAME);
        // Synthesized styles are not tied to a font of one device, so they take over the marker of
        // the family itself; with no family selected the blank marker serves.
        const std::string marker = familyIndex < 0
                                       ? inst.aszShort[kShortBlank]
                                       : itemAt(dialog, DID_NAME, familyIndex).substr(0, 1);
        // One foreign face is enough to leave out the synthesized styles. Otherwise bold, italic
        // and both together are offered; where the family has a real face of that name,
        // addWithMarker finds it and adds no second entry.
        if (!foreign) {
            const std::string bold = inst.aszWeight[kWeightBold - 1];
            const std::string italic = inst.aszType[kTypeNameItalic];
            for (const std::string& style : {bold, italic, bold + " " + italic})
                addWithMarker(dialog, inst, kStyleSortList, DID_STYLE, style, marker.c_str(),
                              FNTI_SYNTHESIZED, FNTI_STYLE);
        }
        if (sendItem(dialog, DID_STYLE, msg::ListQueryItemCount) > 0)
            sendItem(dialog, DID_STYLE, msg::ListSelectItem, matchingStyle(dialog, inst, record),
                     1);
    }
    // The selection above was made while filling and caused no reaction, so the style is acted on
    // here, after the filling scope has ended. If the filter let no style through, the record
    // keeps its style and only the sizes are rebuilt.
    if (sendItem(dialog, DID_STYLE, msg::ListQueryItemCount) > 0)
        chooseStyle(dialog, inst, record);
    else
        fillSizes(dialog, inst, record);
}

// --- Families

void chooseFamily(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record) {
    const int index = selectionOf(dialog, DID_NAME);
    if (index < 0)
        return;
    const std::string shown = itemAt(dialog, DID_NAME, index);
    const std::string family = withoutMarker(shown);
    // Writes into the caller's own buffer and cuts the name to fit cbFamily. It comes first
    // because the style and size steps below read the family back through familyText.
    if (char* target = const_cast<char*>(FarText(record.pszFamily)))
        setBounded(target, record.cbFamily, family);
    // Both flags are cleared and then rebuilt from the marker: the printer mark sets one, the
    // blank mark the other, and the mark for both devices sets both. chosenDevice later uses them
    // to pick the device to measure on.
    record.flOptions &= ~(FNTO_ON_DISPLAY | FNTO_ON_PRINTER);
    const char marker = shown.empty() ? ' ' : shown[0];
    if (marker == inst.aszShort[kShortPrinterMark][0] || marker == inst.aszShort[kShortBothMark][0])
        record.flOptions |= FNTO_ON_PRINTER;
    if (marker == inst.aszShort[kShortBlank][0] || marker == inst.aszShort[kShortBothMark][0])
        record.flOptions |= FNTO_ON_DISPLAY;
    send(dialog, FNTM_FAMILY_CHANGED, fromPointer(&record.pszFamily), 0);
    fillStyles(dialog, inst, record);
}

// --- Matching

std::uint16_t codePageFor(const std::string& face) {
    return face == "Symbol" ? kSymbolCodePage : kProcessCodePage;
}

// The face the device draws for the choice: the face name as built, else
// the family and the style text as listed, else the family.
std::string drawnFace(Window dialog, const FONTDLGINST& inst, const FONTDIALOGREC& record,
                      FontDevice device) {
    // The probe only tells whether the device has the face, so it is made at one point and its
    // metrics are thrown away. The family returned last is not probed; matchFont finds out when it
    // measures it.
    FontMetricsRecord probe{};
    const std::string face = CurrentFaceName(inst, record);
    if (measureDeviceFont(device, face, kTenthsPerPoint, probe))
        return face;
    const std::string listed = familyText(record) + " " + selectedStyle(dialog);
    if (measureDeviceFont(device, listed, kTenthsPerPoint, probe))
        return listed;
    return familyText(record);
}

int tenthsOf(std::int32_t size) {
    // Adding half a unit rounds to the nearest tenth: 819200, or 12.5 points, gives 125. The
    // product is formed in 64 bits because ten times the size no longer fits 32 bits from about
    // 3277 points on.
    return static_cast<int>((static_cast<std::int64_t>(size) * kTenthsPerPoint + kFixedOne / 2) /
                            kFixedOne);
}

// Fills the record's metrics and font attributes from the matched font;
// false when no font could be had (the record is left as it was).
bool matchFont(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record, std::string& face) {
    const int which = chosenDevice(record);
    const FontDevice device = deviceHandle(record, which);
    // Two names are in play: the built one goes into the font attributes and selects the fonts,
    // while the drawn one, handed back in face, is what the device can really draw. They differ
    // when drawnFace had to fall back.
    const std::string built = CurrentFaceName(inst, record);
    face = drawnFace(dialog, inst, record, device);
    FontMetricsRecord metrics{};
    if (!measureDeviceFont(device, face, tenthsOf(record.fxPointSize), metrics))
        return false;
    std::int32_t baseline = 0;
    std::int32_t average = 0;
    std::int32_t match = 0;
    const std::vector<FontMetricsRecord> fonts = fontsOfChoice(dialog, record, built);
    for (const FontMetricsRecord& font : fonts) {
        match = font.lMatch;
        // Baseline and average width are filled only from a bitmap font of exactly the chosen
        // size. For outline fonts they stay 0, as those are described by their face name and
        // scale.
        if (!isOutline(font) && font.sNominalPointSize == tenthsOf(record.fxPointSize)) {
            FontMetricsRecord exact{};
            if (measureDeviceFont(device, nameOf(font.szFacename), font.sNominalPointSize, exact)) {
                baseline = exact.lMaxBaselineExt;
                average = exact.lAveCharWidth;
            }
        }
    }
    const bool outline = outlineChoice(fonts);
    inst.fsFontKind = outline ? kFontKindOutline : 0;
    record.lEmHeight = metrics.lEmHeight;
    record.lXHeight = metrics.lXHeight;
    record.lExternalLeading = metrics.lExternalLeading;
    record.sNominalSize = static_cast<std::int16_t>(tenthsOf(record.fxPointSize));
    FATTRS& attrs = record.fattrs;
    // The attributes start from zero on every match, so nothing of an earlier bitmap font remains
    // after a change to an outline font.
    attrs = FATTRS{};
    attrs.usRecordLength = kFattrsLength;
    attrs.fsSelection = static_cast<std::uint16_t>(record.flEmphasis);
    attrs.lMatch = match;
    setBounded(attrs.szFacename, sizeof attrs.szFacename, built);
    attrs.usCodePage = codePageFor(built);
    attrs.lMaxBaselineExt = baseline;
    attrs.lAveCharWidth = average;
    attrs.fsFontUse = outline ? kFontUseOutline : kFontUseBitmap;
    // The outline box is usable only for outline fonts, and each successful match updates it,
    // including those made while painting the sample.
    enableItem(dialog, DID_OUTLINE, outline);
    return true;
}

void takeTypedSize(Window dialog) {
    const std::string text = itemText(dialog, DID_SIZE, kSizeTextLimit);
    std::int32_t size = 0;
    // A text that is not a valid size, such as an emptied entry, is ignored and the last valid
    // size stays in force.
    if (ParseSize(text.c_str(), size))
        send(dialog, FNTM_SIZE_CHANGED, fromPointer(text.c_str()), size);
}

void takeListedSize(Window dialog, FONTDLGINST& inst) {
    const int index = selectionOf(dialog, DID_SIZE);
    if (index < 0)
        return;
    const auto size =
        static_cast<std::int32_t>(sendItem(dialog, DID_SIZE, msg::ListQueryItemHandle, index));
    const std::string text = itemAt(dialog, DID_SIZE, index);
    {
        // Setting the entry text would otherwise come back as an entry change and be taken for a
        // typed size, announcing the same size twice. The message itself is sent once the filling
        // has ended.
        Filling filling(inst);
        setItemText(dialog, DID_SIZE, text);
    }
    send(dialog, FNTM_SIZE_CHANGED, fromPointer(text.c_str()), size);
}

void emphasisClicked(Window dialog, FONTDIALOGREC& record, int id) {
    const std::uint32_t bit = id == DID_OUTLINE      ? kEmphasisOutline
                              : id == DID_UNDERSCORE ? kEmphasisUnderline
                                                     : kEmphasisStrikeout;
    STYLECHANGE change{};
    change.usWeight = change.usWeightOld = record.usWeight;
    change.usWidth = change.usWidthOld = record.usWidth;
    change.flType = change.flTypeOld = record.flType;
    change.flTypeMask = change.flTypeMaskOld = record.flTypeMask;
    change.flEmphasis = change.flEmphasisOld = record.flEmphasis;
    change.flEmphasisMask = change.flEmphasisMaskOld = record.flEmphasisMask;
    // A set mask bit means the emphasis is decided, a clear one that it is left mixed. State 1
    // sets both bits, state 0 clears the emphasis but keeps the mask bit, and state 2 clears both.
    // SetEmphasisBoxes maps the bits back to these states.
    change.flEmphasisMask |= bit;
    switch (sendItem(dialog, id, msg::ButtonQueryCheck)) {
    case 1:
        change.flEmphasis |= bit;
        break;
    case 2:
        change.flEmphasis &= ~bit;
        change.flEmphasisMask &= ~bit;
        break;
    default:
        change.flEmphasis &= ~bit;
        break;
    }
    send(dialog, FNTM_STYLE_CHANGED, fromPointer(&change), 0);
    invalidate(item(dialog, DID_SAMPLE));
}

void devicesClicked(Window dialog) {
    // Closing the lists first lets dropDownClosed settle their pending changes before FillFamilies
    // empties and refills them.
    for (const int id : {DID_NAME, DID_STYLE, DID_SIZE})
        sendItem(dialog, id, msg::ComboShowList, 0);
    FillFamilies(dialog);
}

// --- Drop-down lists

void actOnList(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record, int id) {
    if (id == DID_NAME)
        chooseFamily(dialog, inst, record);
    else if (id == DID_STYLE)
        chooseStyle(dialog, inst, record);
    else
        takeListedSize(dialog, inst);
}

// A selection change in a drop-down list: acted on at once while the list
// is closed (or when its closing asked for it), else kept for the close.
void dropDownSelected(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record, int id) {
    const bool showing = sendItem(dialog, id, msg::ComboIsListShowing) != 0;
    // While the list is open, moving through it must not refill the other lists at every step. The
    // first change sets one pending bit and a later one the further bit; only the further bit
    // makes dropDownClosed act.
    if (showing && (inst.fsState & kFontStateActOnNext) == 0) {
        if (inst.fsState & kFontStateChangePending)
            inst.fsState |= kFontStateFurtherPending;
        else
            inst.fsState |= kFontStateChangePending;
        return;
    }
    // The permission to act is good for one notification, so it is withdrawn before acting.
    inst.fsState &= ~kFontStateActOnNext;
    actOnList(dialog, inst, record, id);
}

void dropDownClosed(Window dialog, FONTDLGINST& inst, int id) {
    if (inst.fsState & kFontStateFurtherPending) {
        inst.fsState |= kFontStateActOnNext;
        // Posted, not sent: dropDownProc reports the closing before the list is hidden, so the
        // choice waits until that is done. The act-on-next bit lets it through even if the list
        // still counts as showing.
        post(dialog, msg::Control, makeParam(id, notify::ComboListSelect),
             static_cast<MsgParam>(item(dialog, id)));
    }
    // Both bits go at every close, so a single pending change is dropped without being acted on,
    // and the next opening starts afresh.
    inst.fsState &= ~(kFontStateChangePending | kFontStateFurtherPending);
}

void dropDownNotice(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record, int id, int code) {
    if (code == notify::ComboListSelect) {
        dropDownSelected(dialog, inst, record, id);
    } else if (code == notify::ComboEnter && sendItem(dialog, id, msg::ComboIsListShowing) != 0) {
        // The toolkit also tells of a choice once its list has closed and
        // the change was acted on; only an open list has one pending.
        inst.fsState |= kFontStateFurtherPending;
        // The further bit must be set before this call, since dropDownProc sends the close
        // notification from within it and dropDownClosed tests the bit there.
        sendItem(dialog, id, msg::ComboShowList, 0);
    } else if (code == kFontNotifyListClosed) {
        dropDownClosed(dialog, inst, id);
    }
}

// --- Subclasses

MsgResult dropDownProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    // The dialog is told before the class procedure hides the list. One procedure serves the
    // family, style and size lists, and the window id in the message tells them apart.
    if (message == msg::ComboShowList && mp1 == 0)
        send(parentOf(window), msg::Control, makeParam(windowId(window), kFontNotifyListClosed),
             static_cast<MsgParam>(window));
    return callProc(comboClassProc, window, message, mp1, mp2);
}

MsgResult sampleProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Paint) {
        // The dialog paints the sample before this call returns. The class procedure never sees
        // the paint message, so PaintSample must do the whole painting, beginPaint included.
        send(parentOf(window), FNTM_PAINT_SAMPLE, static_cast<MsgParam>(window), 0);
        return 0;
    }
    return callProc(staticClassProc, window, message, mp1, mp2);
}

// True means the character is rejected. Digits pass, and a point passes only while the entry has
// none, so "12.5" can be typed but not "12.5.".
bool refusedCharacter(Window entry, int character, bool pickOnly) {
    if (pickOnly)
        return true;
    if (character >= '0' && character <= '9')
        return false;
    if (character == '.')
        return windowText(entry).find('.') != std::string::npos;
    return true;
}

// Digits and one decimal point; with FS_BITMAP_ONLY nothing typed, deleted
// or blanked, so a size can only be picked from the list.
MsgResult sizeEntryProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Char) {
        const int flags = lowWord(mp1);
        // The entry is a child of the size combo box, which is a child of the dialog, hence two
        // steps up.
        const Window dialog = parentOf(parentOf(window));
        const FONTDIALOGREC* record = FontRecordOf(dialog);
        const bool pickOnly = record != nullptr && (record->flStyle & FS_BITMAP_ONLY);
        const int key = highWord(mp2);
        const bool keyDown = !(flags & keyflag::KeyUp);
        const bool alt = flags & keyflag::Alt;
        // Alt+Down opens or closes the size list. It goes through the combo box's own message, so
        // dropDownProc sees the closing and pending changes are handled as usual.
        if (keyDown && alt && (flags & keyflag::VirtualKey) && key == vkey::Down) {
            const bool open = sendItem(dialog, DID_SIZE, msg::ComboIsListShowing) != 0;
            sendItem(dialog, DID_SIZE, msg::ComboShowList, open ? 0 : 1);
            return 1;
        }
        const bool erasing = (flags & keyflag::VirtualKey) &&
                             (key == vkey::Delete || key == vkey::Backspace || key == vkey::Space);
        // Keys that erase or blank carry the virtual-key flag and so escape the character test
        // below; they need their own check when sizes may only be picked. Returning 1 keeps the
        // key from the entry field.
        if (keyDown && pickOnly && erasing) {
            alarm(Alarm::Warning);
            return 1;
        }
        // Only plain typed characters are judged. Combinations with Ctrl or Alt and virtual keys
        // such as the arrows go on to the entry field, so moving and shortcuts keep working.
        if (keyDown && (flags & keyflag::Char) && !(flags & (keyflag::Ctrl | keyflag::Alt)) &&
            !(flags & keyflag::VirtualKey) && refusedCharacter(window, lowWord(mp2), pickOnly)) {
            alarm(Alarm::Warning);
            return 1;
        }
    }
    return callProc(entryClassProc, window, message, mp1, mp2);
}

} // namespace

// --- Exported to the dialog

std::string CurrentFaceName(const FONTDLGINST& inst, const FONTDIALOGREC& record) {
    const std::string synth = nameOf(inst.szSynthStyle);
    std::string face;
    // A foreign face stands for itself: "<<Helvetica>>" gives "Helvetica" with no family or class
    // words added. More than four characters are required so that something is left between the
    // brackets.
    if (inst.fSynthStyle && synth.size() > 4 && synth.compare(0, 2, "<<") == 0 &&
        synth.compare(synth.size() - 2, 2, ">>") == 0) {
        face = synth.substr(2, synth.size() - 4);
    } else {
        face = familyText(record);
        // The kept flag is also set for an empty style text, so the text is tested too; otherwise
        // the name would end in a stray blank.
        if (inst.fSynthStyle && !synth.empty())
            face += " " + synth;
        // The range check guards the table index, so classes such as 0 or 10 add nothing, and the
        // normal class adds no word either. Family "Helv" with weight 7 and italic gives "Helv",
        // the bold word and the italic word, in that order.
        if (record.usWeight >= 1 && record.usWeight <= kClasses && record.usWeight != kClassNormal)
            face += std::string(" ") + inst.aszWeight[record.usWeight - 1];
        if (record.usWidth >= 1 && record.usWidth <= kClasses && record.usWidth != kClassNormal)
            face += std::string(" ") + inst.aszWidth[record.usWidth - 1];
        // A type word is added only when the type mask is zero and exactly one type bit is set;
        // combined types add none.
        if (record.flTypeMask == 0) {
            if (record.flType == kTypeItalic)
                face += std::string(" ") + inst.aszType[1];
            else if (record.flType == kTypeOblique)
                face += std::string(" ") + inst.aszType[2];
            else if (record.flType == kTypeRounded)
                face += std::string(" ") + inst.aszType[3];
        }
    }
    if (face.size() > kFaceBytes - 1)
        face.resize(kFaceBytes - 1);
    return face;
}

void SetEmphasisBoxes(Window dialog, const FONTDIALOGREC& record) {
    const std::pair<int, std::uint32_t> boxes[] = {{DID_OUTLINE, kEmphasisOutline},
                                                   {DID_UNDERSCORE, kEmphasisUnderline},
                                                   {DID_STRIKEOUT, kEmphasisStrikeout}};
    for (const auto& [id, bit] : boxes) {
        int state = (record.flEmphasis & bit) ? 1 : 0;
        // The mask matters only with FS_MIXED: there a clear mask bit shows the box as
        // undetermined. Without that style the box is simply on or off.
        if ((record.flStyle & FS_MIXED) && !(record.flEmphasisMask & bit))
            state = 2;
        sendItem(dialog, id, msg::ButtonSetCheck, state);
    }
}

void SubclassFontControls(Window dialog) {
    const WindowProc previousStatic = subclassWindow(item(dialog, DID_SAMPLE), sampleProc);
    // Only the first value is kept. If the control were subclassed again, the previous procedure
    // would be sampleProc itself, and storing that would make it call itself without end. The same
    // holds for the other two pointers.
    if (staticClassProc == nullptr)
        staticClassProc = previousStatic;
    for (const int id : {DID_NAME, DID_STYLE, DID_SIZE}) {
        const WindowProc previous = subclassWindow(item(dialog, id), dropDownProc);
        if (comboClassProc == nullptr)
            comboClassProc = previous;
    }
    const Window entry = childWithId(item(dialog, DID_SIZE), kComboEntryId);
    if (entry != kNoWindow) {
        const WindowProc previousEntry = subclassWindow(entry, sizeEntryProc);
        if (entryClassProc == nullptr)
            entryClassProc = previousEntry;
    }
}

void FillFamilies(Window dialog) {
    FONTDLGINST* inst = FontInstanceOf(dialog);
    FONTDIALOGREC* record = FontRecordOf(dialog);
    if (inst == nullptr || record == nullptr)
        return;
    {
        Filling filling(*inst);
        sendItem(dialog, DID_NAME, msg::ListDeleteAll);
        sendItem(dialog, kFamilySortList, msg::ListDeleteAll);
        for (const DeviceInUse& device : devicesInUse(dialog, *inst, *record)) {
            const Size resolution = fontDeviceResolution(device.handle);
            for (const FontMetricsRecord& font : DeviceFontsOf(dialog, device.which)) {
                if (qualifies(font, resolution))
                    addWithMarker(dialog, *inst, kFamilySortList, DID_NAME,
                                  nameOf(font.szFamilyname), device.marker, kindBits(font),
                                  FNTI_FAMILY);
            }
        }
        const std::vector<std::string> families = itemsOf(dialog, DID_NAME);
        // With no device checked or every family filtered out, the dependent lists are emptied
        // too, while the record keeps its last choice. The filling bit is restored on this return
        // as well.
        if (families.empty()) {
            sendItem(dialog, DID_STYLE, msg::ListDeleteAll);
            sendItem(dialog, DID_SIZE, msg::ListDeleteAll);
            return;
        }
        const std::string wanted = familyText(*record);
        int chosen = 0;
        for (std::size_t i = 0; i < families.size(); ++i) {
            // The name is searched for within the shown text, which also steps over the marker.
            // The first hit in list order wins, so "Rmn" would select "Tms Rmn"; an empty or
            // unknown name selects the first family.
            if (!wanted.empty() && families[i].find(wanted) != std::string::npos) {
                chosen = static_cast<int>(i);
                break;
            }
        }
        sendItem(dialog, DID_NAME, msg::ListSelectItem, chosen, 1);
    }
    // Selecting while filling triggers nothing, so the choice is carried through here:
    // chooseFamily stores it and fills the styles, which in turn fill the sizes.
    chooseFamily(dialog, *inst, *record);
}

MsgResult FontControlNotification(Window dialog, MsgParam mp1, MsgParam mp2) {
    (void)mp2;
    FONTDLGINST* inst = FontInstanceOf(dialog);
    FONTDIALOGREC* record = FontRecordOf(dialog);
    // Changes the dialog makes to its own controls arrive here as well. Ignoring them while the
    // filling bit is set keeps a refill from starting another one.
    if (inst == nullptr || record == nullptr || (inst->fsState & kFontStateFilling))
        return 0;
    const int id = lowWord(mp1);
    const int code = highWord(mp1);
    switch (id) {
    case DID_NAME:
    case DID_STYLE:
        dropDownNotice(dialog, *inst, *record, id, code);
        break;
    case DID_SIZE:
        // Typing in the entry takes effect at once; other notices of the size box are those of its
        // list and follow the same open and close rules as the family and style lists.
        if (code == notify::ComboEntryChange)
            takeTypedSize(dialog);
        else
            dropDownNotice(dialog, *inst, *record, id, code);
        break;
    case DID_DISPLAY_FILTER:
    case DID_PRINTER_FILTER:
        if (code == notify::ButtonClicked)
            devicesClicked(dialog);
        break;
    case DID_OUTLINE:
    case DID_UNDERSCORE:
    case DID_STRIKEOUT:
        if (code == notify::ButtonClicked)
            emphasisClicked(dialog, *record, id);
        break;
    default:
        break;
    }
    return 0;
}

void SizeChanged(Window dialog, std::int32_t size) {
    FONTDLGINST* inst = FontInstanceOf(dialog);
    FONTDIALOGREC* record = FontRecordOf(dialog);
    if (inst == nullptr || record == nullptr)
        return;
    // The size is stored before matching because matchFont reads it from the record. With FS_MIXED
    // there is no single font to match, so only the size changes and the metrics stay as they are.
    record->fxPointSize = size;
    if (!(record->flStyle & FS_MIXED)) {
        std::string face;
        matchFont(dialog, *inst, *record, face);
    }
    invalidate(item(dialog, DID_SAMPLE));
}

void StyleChanged(Window dialog, const STYLECHANGE* change) {
    FONTDLGINST* inst = FontInstanceOf(dialog);
    FONTDIALOGREC* record = FontRecordOf(dialog);
    if (inst == nullptr || record == nullptr || change == nullptr)
        return;
    // Only the new values are taken over; the old ones in the structure inform whoever handles the
    // message. The sample is not invalidated here: chooseStyle and emphasisClicked do that after
    // sending.
    record->usWeight = change->usWeight;
    record->usWidth = change->usWidth;
    record->flType = change->flType;
    record->flTypeMask = change->flTypeMask;
    record->flEmphasis = change->flEmphasis;
    record->flEmphasisMask = change->flEmphasisMask;
    if (!(record->flStyle & FS_MIXED)) {
        std::string face;
        matchFont(dialog, *inst, *record, face);
    }
}

void PaintSample(Window dialog, Window sample) {
    // Painting begins before the checks that may return early, since sampleProc answers the paint
    // message without the class procedure.
    std::unique_ptr<Painter> painter = beginPaint(sample);
    FONTDLGINST* inst = FontInstanceOf(dialog);
    FONTDIALOGREC* record = FontRecordOf(dialog);
    if (painter == nullptr || inst == nullptr || record == nullptr || (record->flStyle & FS_MIXED))
        return;
    const Rect rect = clientRect(sample);
    // The background is filled before matching, so a font that can't be had leaves a clean empty
    // field and not the previous sample.
    painter->fillRect(rect, record->clrBackground);
    std::string face;
    if (!matchFont(dialog, *inst, *record, face))
        return;
    FontSpec font;
    font.face = face;
    // The painter takes whole points, rounded from tenths: 12.5 points is 125 tenths and becomes
    // 13. The lower bound of 1 prevents a font of size zero.
    font.pointSize =
        std::max(1, (tenthsOf(record->fxPointSize) + kTenthsPerPoint / 2) / kTenthsPerPoint);
    // Bold and italic are simulated only when the drawn face is the bare family, that is when the
    // styled face was not available. A face that already carries the style would otherwise be
    // emphasized twice.
    if (record->usWeight >= kWeightBold && face == familyText(*record))
        font.attributes |= fontattr::Bold;
    if ((record->flType & (kTypeItalic | kTypeOblique)) && face == familyText(*record))
        font.attributes |= fontattr::Italic;
    if (record->flEmphasis & kEmphasisUnderline)
        font.attributes |= fontattr::Underscore;
    if (record->flEmphasis & kEmphasisStrikeout)
        font.attributes |= fontattr::StrikeOut;
    painter->setFont(font);
    painter->drawTextClipped(rect, rect.left + kSampleX, rect.bottom + kSampleY, windowText(sample),
                             record->clrText);
}

MsgResult DefaultFontFilter(Window dialog, MsgParam mp2) {
    const FONTDIALOGREC* record = FontRecordOf(dialog);
    if (record == nullptr)
        return 0;
    // The halves match how addWithMarker and insertSize pack them: the low word names the list
    // being filled, the high word the kind of font. Sizes always pass.
    const auto list = static_cast<std::uint32_t>(lowWord(mp2));
    const auto kind = static_cast<std::uint32_t>(highWord(mp2));
    if (list & FNTI_SIZE)
        return 1;
    const std::uint32_t style = record->flStyle;
    // A font must pass both by outline and by pitch: a fixed outline font under
    // FS_PROPORTIONAL_ONLY passes the first test but fails the second and gives 0. Synthesized
    // styles carry neither pair of bits, so FS_NO_SYNTHESIZED alone decides on them.
    const bool byOutline = ((kind & FNTI_BITMAP) && !(style & FS_OUTLINE_ONLY)) ||
                           ((kind & FNTI_OUTLINE) && !(style & FS_BITMAP_ONLY));
    const bool byPitch = ((kind & FNTI_FIXED) && !(style & FS_PROPORTIONAL_ONLY)) ||
                         ((kind & FNTI_PROPORTIONAL) && !(style & FS_FIXED_ONLY));
    const bool synthesized = (kind & FNTI_SYNTHESIZED) && !(style & FS_NO_SYNTHESIZED);
    return (byOutline && byPitch) || synthesized ? 1 : 0;
}

} // namespace stddlgs
