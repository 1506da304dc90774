#include "stddlgs/stddlgs.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>

namespace {

FILEDIALOGREC openRecord() {
    FILEDIALOGREC record;
    std::memset(&record, 0, sizeof record);
    record.cbRecord = sizeof record;
    record.flStyle = FD_CENTER | FD_OPEN;
    std::strcpy(record.szFileName, "C:\\FORA\\*.FOR");
    return record;
}

TEST(FileDialogRecord, FieldsSitWhereCallersExpectThem) {
    EXPECT_EQ(sizeof(FILEDIALOGREC), 326u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, hmodTemplate), 48u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, szFileName), 50u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, papszSelected), 310u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, idTemplate), 318u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, iTypeIndex), 324u);
}

TEST(FileDialogCall, NullRecordFailsWithErrorInformation) {
    EXPECT_EQ(WINFILEDLG(0, 0, nullptr), 0u);
    EXPECT_EQ(STDDLGS_LASTERROR(), FDERR_INFO_NULL_RECORD);
}

TEST(FileDialogCall, RecordChecksGiveTheirErrorCodes) {
    struct Case {
        uint32_t size;
        uint32_t style;
        int32_t error;
    };
    const Case cases[] = {
        {325, FD_OPEN, FDERR_RECORD_SIZE},
        {327, FD_OPEN, FDERR_RECORD_SIZE},
        {326, FD_OPEN | FD_SAVE_AS, FDERR_STYLE_OR_TEMPLATE},
        {326, FD_CENTER, FDERR_STYLE_OR_TEMPLATE},
    };
    for (const Case& c : cases) {
        FILEDIALOGREC record = openRecord();
        record.cbRecord = c.size;
        record.flStyle = c.style;
        record.ulAppData = 0xCAFEF00D;
        EXPECT_EQ(WINFILEDLG(0, 0, &record), 0u);
        EXPECT_EQ(int32_t{record.lResult}, 0);
        EXPECT_EQ(int32_t{record.lError}, c.error) << "size " << c.size << " style " << c.style;
        EXPECT_EQ(uint32_t{record.ulAppData}, 0xCAFEF00Du);
    }
}

TEST(FileDialogCall, ValidOpenRecordEndsWithNoDialogAndKeepsTheName) {
    FILEDIALOGREC record = openRecord();
    EXPECT_EQ(WINFILEDLG(0, 0, &record), 0u);
    EXPECT_EQ(int32_t{record.lResult}, 0);
    EXPECT_EQ(int32_t{record.lError}, FDERR_NO_DIALOG);
    EXPECT_STREQ(record.szFileName, "C:\\FORA\\*.FOR");
    EXPECT_EQ(uint32_t{record.ulSelectedCount}, 0u);
}

} // namespace
