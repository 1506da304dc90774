#include "stddlgs/stddlgs.h"

namespace {

thread_local uint32_t lastError = 0;

bool exactlyOneMode(uint32_t style) {
    const bool open = (style & FD_OPEN) != 0;
    const bool saveAs = (style & FD_SAVE_AS) != 0;
    return open != saveAs;
}

// Checks the record as the caller handed it in; FDERR_NONE when it can run.
int32_t checkRecord(const FILEDIALOGREC& record) {
    if (record.cbRecord != sizeof(FILEDIALOGREC)) {
        return FDERR_RECORD_SIZE;
    }
    if (!exactlyOneMode(record.flStyle)) {
        return FDERR_STYLE_OR_TEMPLATE;
    }
    return FDERR_NONE;
}

uint32_t failWith(FILEDIALOGREC& record, int32_t error) {
    record.lResult = 0;
    record.lError = error;
    return 0;
}

} // namespace

extern "C" uint32_t WINFILEDLG(uint32_t /*hwndParent*/, uint32_t /*hwndOwner*/,
                               FILEDIALOGREC* pfild) {
    if (pfild == nullptr) {
        lastError = FDERR_INFO_NULL_RECORD;
        return 0;
    }
    lastError = 0;
    pfild->papszSelected = 0;
    pfild->ulSelectedCount = 0;
    if (const int32_t error = checkRecord(*pfild); error != FDERR_NONE) {
        return failWith(*pfild, error);
    }
    // The dialog window itself is not part of this library yet: the caller
    // gets the "dialog could not be created" result and uses its fallback.
    return failWith(*pfild, FDERR_NO_DIALOG);
}

extern "C" uint16_t WINFREEFILEDLGLIST(uint32_t /*papszSelected*/) {
    // No list is ever handed out while multiple selection is not offered.
    return 1;
}

extern "C" uint32_t STDDLGS_LASTERROR() {
    return lastError;
}
