// The font dialog's call, its dialog procedure, initialisation and ending.
// The lists (families, styles, sizes), matching and the sample are in
// fontdlg_lists.cpp; the font caches of the devices in fontdlg_cache.cpp.

#include "stddlgs/filedlg_internal.h"
#include "stddlgs/fontdlg_internal.h"

#include "stddlgs/nls.h"

#include "platform/segments.h"
#include "stgpool/stgpool.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/window.h"

#include <cstring>
#include <string>

namespace stddlgs {

namespace {

using namespace winsys;

// Runs the standard font dialog from the caller's request to its end. WINFONTDLG creates a storage
// space with the instance data, takes the library lock and creates the window; the initialisation
// message then leads through WINDEFFONTDLGPROC to initialise, which ties the caller's record and
// the instance to the window, prepares the controls and releases the lock. Later messages find
// both through the window pointers. OK and Cancel finish through EndFontDialog, and the destroy
// message frees the space, the caches and the registry entry. The record stays the caller's and
// must outlive the window.
constexpr std::uint32_t kRecordSize = sizeof(FONTDIALOGREC);
constexpr std::uint32_t kNoDisplayAtStart = FNTO_NO_DISPLAY;
constexpr std::uint32_t kNoPrinterAtStart = FNTO_NO_PRINTER;

// True while this thread initialises a font dialog and holds the library lock.
thread_local bool holdingInitLock = false;
// True while initialiseSteps runs on this thread. EndFontDialog then just hides a modeless dialog,
// because destroying it would free the instance data that the steps are still using.
thread_local bool initialisingHere = false;
// The space that destroyed ended last on this thread. WINFONTDLG compares it with its own after a
// failed creation, so that the space is not ended twice.
thread_local std::uint32_t endedSpace = 0;
// The record of the font dialog being created; meaningful to the holder of
// the library lock, which is always a thread of this process while it is set.
FONTDIALOGREC* pendingFontRecord = nullptr;

// pfnUserProc is the address of a slot that holds the procedure, not the procedure's own address.
// The bytes are copied out, so the slot needs no particular alignment. A zero address or an empty
// slot gives null, and the dialog is then not subclassed.
WindowProc userProcedure(const FONTDIALOGREC& record) {
    const void* slot =
        record.pfnUserProc == 0 ? nullptr : platform::SegmentPointer(record.pfnUserProc);
    WindowProc procedure = nullptr;
    if (slot != nullptr)
        std::memcpy(&procedure, slot, sizeof procedure);
    return procedure;
}

// Does nothing unless this thread holds the lock, so WINFONTDLG can call it after a failed
// creation whether or not initialise has already released it.
void releaseInitLock() {
    if (!holdingInitLock)
        return;
    // The shared state is cleared while the lock is still held. Clearing it after the release
    // could wipe out the record that the next holder has just set.
    pendingFontRecord = nullptr;
    SetInitialising(false);
    holdingInitLock = false;
    if (platform::FastSafeRamSem* lock = InitLock())
        platform::ReleaseFastSafeRamSem(lock);
}

// Cuts the text to size - 1 characters, leaving room for the terminator: a 12-character text for a
// 10-byte target gives 9. The size must be at least 1, since 0 - 1 would wrap round to a huge
// count.
void copyString(char* target, std::size_t size, int id) {
    const std::string text = LibraryString(id);
    CopyText(target, size, text.c_str(), std::min(text.size(), size - 1));
}

// The ids of each group must run on without gaps in the order of the array: aszWeight[2] is read
// from FirstWeight + 2.
void loadStrings(FONTDLGINST& inst) {
    for (int i = 0; i < kShortTexts; ++i)
        copyString(inst.aszShort[i], kShortBytes, fontids::FirstShort + i);
    for (int i = 0; i < kClasses; ++i) {
        copyString(inst.aszWeight[i], kWeightBytes, fontids::FirstWeight + i);
        copyString(inst.aszWidth[i], kWidthBytes, fontids::FirstWidth + i);
    }
    for (int i = 0; i < kTypeNames; ++i)
        copyString(inst.aszType[i], kTypeBytes, fontids::FirstType + i);
    copyString(inst.szDefaultSizes, kSizeListBytes, fontids::DefaultSizes);
}

// Both flags of a pair cancel each other: all fonts are listed.
void resolveFlagPairs(FONTDIALOGREC& record) {
    const std::uint32_t pairs[] = {FS_BITMAP_ONLY | FS_OUTLINE_ONLY,
                                   FS_FIXED_ONLY | FS_PROPORTIONAL_ONLY};
    for (const std::uint32_t pair : pairs) {
        // Both bits must be set for the pair to be cleared: 0x0341 becomes 0x0041, while 0x0141
        // keeps its single FS_BITMAP_ONLY.
        if ((record.flStyle & pair) == pair)
            record.flStyle &= ~pair;
    }
}

bool validClass(std::uint16_t value) {
    return value >= 1 && value <= kClasses;
}

// A template needs OK, Cancel and each id from DID_NAME (301) to DID_STRIKEOUT (309), so those ids
// must stay consecutive. The help, apply and reset buttons, the prefixes and the group boxes are
// not checked.
int checkTemplate(Window dialog) {
    if (item(dialog, kIdOk) == kNoWindow || item(dialog, kIdCancel) == kNoWindow)
        return FNTERR_TEMPLATE;
    for (int id = DID_NAME; id <= DID_STRIKEOUT; ++id) {
        if (item(dialog, id) == kNoWindow)
            return FNTERR_TEMPLATE;
    }
    // These two lists are working storage for sorting. They have no visible style and no size, so
    // the user does not see them.
    createWindow(dialog, controlclass::ListBox, "", 0, 0, 0, 0, 0, dialog, kFamilySortList);
    createWindow(dialog, controlclass::ListBox, "", 0, 0, 0, 0, 0, dialog, kStyleSortList);
    return 0;
}

// Also corrects the caller's record: contradictory flags are cleared and weights or widths out of
// range become normal. This happens before saveRecord, so Cancel and Reset bring back the
// corrected values.
void setUpControls(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record) {
    loadStrings(inst);
    inst.fSynthStyle = 0;
    inst.szSynthStyle[0] = '\0';
    for (const int command : {syscmd::Size, syscmd::Minimize, syscmd::Maximize, syscmd::Restore})
        removeSystemCommand(dialog, command);
    showItem(dialog, DID_FONT_HELP, (record.flStyle & FS_HELP_BUTTON) != 0);
    showItem(dialog, DID_FONT_APPLY, (record.flStyle & FS_APPLY_BUTTON) != 0);
    showItem(dialog, DID_FONT_RESET, (record.flStyle & FS_RESET_BUTTON) != 0);
    resolveFlagPairs(record);
    if (record.flStyle & FS_MIXED) {
        for (const int id : {DID_OUTLINE, DID_UNDERSCORE, DID_STRIKEOUT})
            setWindowStyle(item(dialog, id), buttonstyle::Kind, buttonstyle::AutoThreeState);
    }
    if (!validClass(record.usWeight))
        record.usWeight = kClassNormal;
    if (!validClass(record.usWidth))
        record.usWidth = kClassNormal;

    const char* sample = FarText(record.pszSample);
    setItemText(dialog, DID_SAMPLE, sample != nullptr ? sample : LibraryString(fontids::Sample));
    if (const char* caption = FarText(record.pszCaption))
        setWindowText(dialog, caption);

    enableItem(dialog, DID_DISPLAY_FILTER, record.hpsScreen != 0);
    // A filter box starts checked when its device exists and the caller has not opted out. With
    // hpsScreen set and FNTO_NO_DISPLAY given, the box is enabled but unchecked; without a device
    // it is disabled and unchecked.
    sendItem(dialog, DID_DISPLAY_FILTER, msg::ButtonSetCheck,
             record.hpsScreen != 0 && !(record.flOptions & kNoDisplayAtStart) ? 1 : 0);
    enableItem(dialog, DID_PRINTER_FILTER, record.hpsPrinter != 0);
    sendItem(dialog, DID_PRINTER_FILTER, msg::ButtonSetCheck,
             record.hpsPrinter != 0 && !(record.flOptions & kNoPrinterAtStart) ? 1 : 0);
}

// Takes the snapshot that Cancel and Reset go back to. The record holds just the address of the
// family name, so the name's buffer is copied separately, all cbFamily bytes of it, into the
// dialog's space.
int saveRecord(FONTDLGINST& inst, const FONTDIALOGREC& record) {
    std::memcpy(&inst.SavedRecord, &record, sizeof record);
    inst.pSavedFamily = STMALLOCATESTORAGE(inst.hSpace, record.cbFamily);
    char* saved = static_cast<char*>(StgPointer(inst.pSavedFamily));
    const char* family = FarText(record.pszFamily);
    if (saved == nullptr || family == nullptr)
        return FNTERR_OUT_OF_MEMORY;
    std::memcpy(saved, family, record.cbFamily);
    return 0;
}

// Returns 0 or the FNTERR_ code of the first step that fails. It undoes nothing itself: initialise
// ends the dialog on an error, and destroyed does the freeing.
int initialiseSteps(Window dialog, FONTDLGINST& inst, FONTDIALOGREC& record) {
    if (const int error = checkTemplate(dialog); error != 0)
        return error;
    const bool anyDevice = record.hpsScreen != 0 || record.hpsPrinter != 0;
    if (!anyDevice || FarText(record.pszFamily) == nullptr || record.cbFamily == 0)
        return FNTERR_NO_DEVICE;
    if (record.cbRecord != kRecordSize)
        return FNTERR_RECORD_SIZE;
    setUpControls(dialog, inst, record);
    if (!HoldFontCaches(dialog, record))
        return FNTERR_NO_CACHE;
    SetEmphasisBoxes(dialog, record);
    SubclassFontControls(dialog);
    sendItem(dialog, DID_SIZE, msg::EntrySetTextLimit, kSizeTextLimit);
    // The snapshot comes before the caller's procedure gets control, so Cancel and Reset also undo
    // what that procedure changes in the record.
    if (const int error = saveRecord(inst, record); error != 0)
        return error;
    if (record.flStyle & FS_CENTER)
        centreOnOwner(dialog, static_cast<Window>(inst.hwndOwner));
    else
        moveWindow(dialog, record.xPos, record.yPos);
    // The creation message went to WINDEFFONTDLGPROC before this subclassing, so the caller's
    // procedure gets one of its own. Its mp2 is 0, which keeps the default procedure from
    // initialising a second time when the message is passed on.
    if (const WindowProc procedure = userProcedure(record)) {
        subclassWindow(dialog, procedure);
        send(dialog, msg::InitDialog, 0, 0);
    }
    FillFamilies(dialog);
    return 0;
}

MsgResult initialise(Window dialog, MsgParam mp2) {
    // A further initialisation message that arrives while one is being handled is ignored.
    if (Initialising())
        return 0;
    SetInitialising(true);
    const Pointer before = currentPointer();
    setPointer(systemPointer(SystemPointer::Wait));

    FONTDIALOGREC* record = pendingFontRecord;
    auto* inst = toPointer<FONTDLGINST>(mp2);
    // Tied to the window before any step can fail, because EndFontDialog and destroyed find the
    // record and the instance through these pointers.
    setWindowPointer(dialog, kFontRecordPointer, record);
    setWindowPointer(dialog, kFontInstancePointer, inst);
    RegisterDialog(dialog, platform::FarAddress(inst));
    setWindowId(dialog, record->idTemplate);
    record->lError = 0;
    record->lResult = 0;

    initialisingHere = true;
    const int error = initialiseSteps(dialog, *inst, *record);
    // Reset before the error is handled, so that EndFontDialog really destroys a modeless dialog
    // that failed.
    initialisingHere = false;
    if (error != 0)
        EndFontDialog(dialog, error);
    else
        showWindow(dialog, true);
    setPointer(before != 0 ? before : systemPointer(SystemPointer::Arrow));
    // Released here and not when the dialog ends, so other dialogs can be created while this one
    // is open.
    releaseInitLock();
    return 0;
}

// Stores the left and bottom edges, the same pair that initialiseSteps passes to moveWindow, so a
// record used again without FS_CENTER reopens the dialog where it was.
void recordPosition(Window dialog, FONTDIALOGREC& record) {
    const Rect rect = windowRect(dialog);
    record.xPos = static_cast<std::int16_t>(rect.left);
    record.yPos = static_cast<std::int16_t>(rect.bottom);
}

// The record must be restored first: its cbFamily is then the size that saveRecord allocated, and
// the copy stays within both buffers.
void restoreFamily(const FONTDLGINST& inst, const FONTDIALOGREC& record) {
    char* family = const_cast<char*>(FarText(record.pszFamily));
    const char* saved = static_cast<const char*>(StgPointer(inst.pSavedFamily));
    if (family != nullptr && saved != nullptr)
        std::memcpy(family, saved, record.cbFamily);
}

void endWith(Window dialog, int button) {
    FONTDIALOGREC* record = FontRecordOf(dialog);
    FONTDLGINST* inst = FontInstanceOf(dialog);
    if (record == nullptr || inst == nullptr)
        return;
    if (button == kIdCancel) {
        std::memcpy(record, &inst->SavedRecord, sizeof *record);
        restoreFamily(*inst, *record);
    }
    // Result and position are written after the snapshot is copied back, which would otherwise
    // overwrite them. Even a cancelled dialog therefore reports its button and where it last
    // stood.
    record->lResult = button;
    recordPosition(dialog, *record);
    EndFontDialog(dialog, 0);
}

// Goes back to the snapshot as Cancel does, but keeps the dialog open and refills the lists from
// the restored record.
void reset(Window dialog) {
    FONTDIALOGREC* record = FontRecordOf(dialog);
    FONTDLGINST* inst = FontInstanceOf(dialog);
    if (record == nullptr || inst == nullptr)
        return;
    std::memcpy(record, &inst->SavedRecord, sizeof *record);
    restoreFamily(*inst, *record);
    resolveFlagPairs(*record);
    inst->fSynthStyle = 0;
    inst->szSynthStyle[0] = '\0';
    SetEmphasisBoxes(dialog, *record);
    FillFamilies(dialog);
}

void destroyed(Window dialog) {
    FONTDLGINST* inst = FontInstanceOf(dialog);
    FONTDIALOGREC* record = FontRecordOf(dialog);
    // With the pointer cleared, a later call of destroyed or EndFontDialog for this window returns
    // early.
    setWindowPointer(dialog, kFontInstancePointer, nullptr);
    if (inst == nullptr)
        return;
    // The space and the owner are copied out first, since the instance itself lies in the space
    // that is about to end.
    const std::uint32_t space = inst->hSpace;
    const Window owner = static_cast<Window>(inst->hwndOwner);
    STMTERMSTORAGESPACE(space);
    endedSpace = space;
    ReleaseFontCaches(dialog);
    UnregisterDialog(dialog);
    // WINFONTDLG has long returned for a modeless dialog, so this message tells the owner that it
    // is gone. The caller's record is read here and must still exist.
    if (record != nullptr && (record->flStyle & FS_MODELESS))
        send(owner, msg::Command, windowId(dialog), makeParam(source::FontDialog, 0));
}

// The window system's close: the dialog ends with Cancel's code and the
// record stays as the dialog has it.
void closeMessage(Window dialog) {
    const FONTDIALOGREC* record = FontRecordOf(dialog);
    if (record == nullptr)
        return;
    // EndFontDialog is bypassed because it would write lError into the record.
    if (record->flStyle & FS_MODELESS) {
        showWindow(dialog, false);
        destroyWindow(dialog);
        return;
    }
    dismissDialog(dialog, kIdCancel);
}

MsgResult command(Window dialog, int id) {
    switch (id) {
    case kIdOk:
    case kIdCancel:
        endWith(dialog, id);
        return 0;
    case DID_FONT_RESET:
        reset(dialog);
        return 0;
    // Apply has no effect here; a caller's procedure sees the command first and can act on it.
    case DID_FONT_APPLY:
    default:
        return 0;
    }
}

} // namespace

const char* FarText(std::uint32_t address) {
    return address == 0 ? nullptr : static_cast<const char*>(platform::SegmentPointer(address));
}

FONTDLGINST* FontInstanceOf(Window dialog) {
    return static_cast<FONTDLGINST*>(windowPointer(dialog, kFontInstancePointer));
}

FONTDIALOGREC* FontRecordOf(Window dialog) {
    return static_cast<FONTDIALOGREC*>(windowPointer(dialog, kFontRecordPointer));
}

// An error of 0 means a normal end and keeps the lResult that endWith stored; any other code sets
// lResult to 0. A modal dialog is dismissed with that result, a modeless one is hidden and
// destroyed.
void EndFontDialog(Window dialog, int error) {
    FONTDIALOGREC* record = FontRecordOf(dialog);
    if (FontInstanceOf(dialog) == nullptr || record == nullptr)
        return;
    record->lError = error;
    if (error != 0)
        record->lResult = 0;
    if (record->flStyle & FS_MODELESS) {
        showWindow(dialog, false);
        if (!initialisingHere)
            destroyWindow(dialog);
        return;
    }
    dismissDialog(dialog, record->lResult);
}

} // namespace stddlgs

using namespace stddlgs;
using namespace winsys;

namespace {

uint32_t failWith(FONTDIALOGREC& record, int32_t error) {
    record.lResult = 0;
    record.lError = error;
    return 0;
}

} // namespace

extern "C" uint32_t WINFONTDLG(uint32_t hwndParent, uint32_t hwndOwner, FONTDIALOGREC* pfntd) {
    // Without a record there is no lError to fill in, so this error goes to the last-error
    // information instead.
    if (pfntd == nullptr) {
        SetLastErrorInfo(FDERR_INFO_NULL_RECORD);
        return 0;
    }
    SetLastErrorInfo(0);
    LoadNationalLanguage();

    const uint32_t space = STMINITSTORAGESPACE(0, nullptr);
    if (space == 0)
        return failWith(*pfntd, FNTERR_OUT_OF_MEMORY);
    const uint32_t address = STMALLOCATESTORAGE(space, kFontInstanceBytes);
    auto* inst = static_cast<FONTDLGINST*>(StgPointer(address));
    if (inst == nullptr) {
        STMTERMSTORAGESPACE(space);
        return failWith(*pfntd, FNTERR_OUT_OF_MEMORY);
    }
    inst->hSpace = space;
    inst->hwndOwner = hwndOwner;
    endedSpace = 0;

    platform::FastSafeRamSem* lock = InitLock();
    if (lock == nullptr) {
        STMTERMSTORAGESPACE(space);
        return failWith(*pfntd, FNTERR_NO_DIALOG);
    }
    // Held while the window is created, because pendingFontRecord has room for one dialog at a
    // time. initialise releases it on this same thread.
    platform::RequestFastSafeRamSem(lock);
    holdingInitLock = true;
    pendingFontRecord = pfntd;
    // An owner that died may have left the flag set, and initialise would then return without
    // doing anything.
    SetInitialising(false);

    const Window dialog = LoadDialogOfTemplate(hwndParent, hwndOwner, WINDEFFONTDLGPROC, inst,
                                               FNTDLG_TEMPLATE, (pfntd->flStyle & FS_CUSTOM) != 0,
                                               pfntd->hmodTemplate, pfntd->idTemplate);
    if (dialog == kNoWindow) {
        releaseInitLock();
        // If the window got as far as its destroy message, destroyed has already ended the space;
        // otherwise it is ended here.
        if (endedSpace != space)
            STMTERMSTORAGESPACE(space);
        return failWith(*pfntd, FNTERR_NO_DIALOG);
    }
    return RunCreatedDialog(dialog, pfntd->lError, (pfntd->flStyle & FS_MODELESS) != 0);
}

extern "C" intptr_t WINDEFFONTDLGPROC(uint32_t hwnd, uint32_t message, intptr_t mp1, intptr_t mp2) {
    const Window dialog = hwnd;
    switch (message) {
    case msg::InitDialog:
        // This is the message that initialiseSteps sends for the caller's procedure; the dialog is
        // already being set up.
        if (mp2 == 0)
            return 0;
        return initialise(dialog, mp2);
    case msg::Destroy:
        destroyed(dialog);
        break;
    case msg::Command:
        return command(dialog, lowWord(mp1));
    case msg::SysCommand:
        // The system menu's Close counts as Cancel and restores the record, whereas msg::Close
        // below leaves the record as it is.
        if (lowWord(mp1) == syscmd::Close) {
            endWith(dialog, kIdCancel);
            return 0;
        }
        break;
    case msg::Close:
        closeMessage(dialog);
        return 0;
    case msg::Help:
        if (FONTDLGINST* inst = FontInstanceOf(dialog))
            send(static_cast<Window>(inst->hwndOwner), msg::Help, mp1, mp2);
        return 0;
    case msg::Control:
        return FontControlNotification(dialog, mp1, mp2);
    // Nothing to do by default; the message gives a caller's procedure the chance to follow the
    // selection.
    case FNTM_FAMILY_CHANGED:
        return 0;
    case FNTM_SIZE_CHANGED:
        SizeChanged(dialog, static_cast<std::int32_t>(mp2));
        return 0;
    case FNTM_STYLE_CHANGED:
        StyleChanged(dialog, toPointer<const STYLECHANGE>(mp1));
        return 0;
    case FNTM_PAINT_SAMPLE:
        PaintSample(dialog, static_cast<Window>(mp1));
        return 0;
    case FNTM_FILTER:
        return DefaultFontFilter(dialog, mp2);
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}
