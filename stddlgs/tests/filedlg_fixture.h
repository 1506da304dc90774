/*
 * Gives each file dialog test a fresh directory mapped as drive C:, and the means to drive a
 * dialog in it. A test creates files, fills in a record whose far addresses come from CallerTexts,
 * and passes it with a script to run, which registers the script and then opens the dialog. The
 * script works the controls through the static helpers, and the test afterwards reads the record
 * and the recorded message boxes. The drive map and the dialog scripts belong to the process, so
 * SetUp and TearDown both reset them.
 */
#pragma once
// A scratch drive C: with a few files, caller texts in a segment, and a
// record as a program fills it in, for the file dialog's tests.

#include "stddlgs/filedlg_internal.h"
#include "stddlgs/stddlgs.h"

#include "platform/dosfs.h"
#include "platform/segments.h"
#include "winsys/dialog.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace stddlgs::testing {

// Texts (and a procedure slot) at far addresses, as a caller passes them.
class CallerTexts {
public:
    CallerTexts() { platform::AllocSegment(kBytes, platform::kSegmentShareable, &handle_); }
    ~CallerTexts() {
        if (handle_ != 0)
            platform::FreeSegment(handle_);
    }
    // A copy would free the same segment a second time.
    CallerTexts(const CallerTexts&) = delete;
    CallerTexts& operator=(const CallerTexts&) = delete;

    std::uint32_t text(const std::string& value) { return put(value.c_str(), value.size() + 1); }
    // A 0-terminated array of text addresses.
    std::uint32_t list(const std::vector<std::string>& values) {
        // The texts are stored first because the array holds their addresses. Once the segment is
        // full text() gives 0, which would end the list early for its reader.
        std::vector<std::uint32_t> addresses;
        for (const std::string& value : values)
            addresses.push_back(text(value));
        addresses.push_back(0);
        return put(addresses.data(), addresses.size() * sizeof(std::uint32_t));
    }
    std::uint32_t procedure(winsys::WindowProc proc) { return put(&proc, sizeof proc); }

private:
    static constexpr std::uint32_t kBytes = 65536;
    std::uint32_t put(const void* data, std::size_t size) {
        // Rounds up to a multiple of 8, for example 13 to 16, so that address arrays and procedure
        // slots are aligned within the segment.
        used_ = (used_ + 7) & ~std::size_t{7};
        // The bound also keeps used_ below 65536, so the cast to a 16-bit offset loses nothing.
        if (handle_ == 0 || used_ + size > kBytes)
            return 0;
        const std::uint32_t address =
            platform::MakeFarAddress(handle_, static_cast<std::uint16_t>(used_));
        std::memcpy(platform::SegmentPointer(address), data, size);
        used_ += size;
        return address;
    }
    platform::SegmentHandle handle_ = 0;
    std::size_t used_ = 8;
};

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(winsys::initialise());
        const char* home = std::getenv("XDG_DATA_HOME");
        root_ = std::filesystem::path(home != nullptr ? home : "/tmp") / "stddlgs-c";
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        // Drive D: points at a directory that the fixture does not create. The variable is set
        // before ReloadDriveMap, and the current drive and directory are chosen after it.
        setenv("TALVORN_DRIVES",
               ("C=" + root_.string() + "|FORA DISK;D=" + root_.string() + "-missing").c_str(), 1);
        platform::ReloadDriveMap();
        platform::SetCurrentDrive(3);
        platform::ChangeDir("C:\\");
        winsys::clearMessageBoxRecords();
        winsys::testdrive::clearDialogScripts();
    }
    void TearDown() override {
        winsys::testdrive::clearDialogScripts();
        unsetenv("TALVORN_DRIVES");
        platform::ReloadDriveMap();
        std::filesystem::remove_all(root_);
    }

    void file(const std::string& relative, const std::string& type = std::string()) {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "text\n";
        // SetTypeAttribute stands left of the && so that it runs even after an earlier failure;
        // one failure keeps typesKept_ false for the rest of the test.
        if (!type.empty())
            typesKept_ =
                platform::SetTypeAttribute("C:\\" + dosName(relative), type) == platform::kOk &&
                typesKept_;
    }
    void directory(const std::string& relative) {
        std::filesystem::create_directories(root_ / relative);
    }
    static std::string dosName(std::string relative) {
        for (char& c : relative)
            if (c == '/')
                c = '\\';
        return relative;
    }

    FILEDIALOGREC record(std::uint32_t style = FD_CENTER | FD_OPEN, const char* name = "") {
        FILEDIALOGREC r;
        std::memset(&r, 0, sizeof r);
        r.cbRecord = sizeof r;
        r.flStyle = style;
        std::snprintf(r.szFileName, sizeof r.szFileName, "%s", name);
        return r;
    }

    // Runs a modal dialog with the script.
    std::uint32_t run(FILEDIALOGREC& r, std::function<void(winsys::Window)> script) {
        bool ran = false;
        // The script has to be registered before WINFILEDLG, since a modal call returns only when
        // the dialog has ended. The lambda refers to ran and script, which are local to this call,
        // so the scripts are cleared before it returns.
        winsys::testdrive::scriptDialog(r.flStyle & FD_CUSTOM ? r.idTemplate : FDLG_TEMPLATE,
                                        [&](winsys::Window dialog) {
                                            ran = true;
                                            script(dialog);
                                        });
        const std::uint32_t result = WINFILEDLG(winsys::kDesktopWindow, winsys::kNoWindow, &r);
        // A call that fails may end before any dialog opens, so the script is required to have run
        // only on success.
        if (r.lError == 0 && result != 0) {
            EXPECT_TRUE(ran);
        }
        winsys::testdrive::clearDialogScripts();
        return result;
    }

    static std::vector<std::string> items(winsys::Window dialog, int id) {
        std::vector<std::string> texts;
        const int count =
            static_cast<int>(winsys::sendItem(dialog, id, winsys::msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[300] = "";
            winsys::sendItem(dialog, id, winsys::msg::ListQueryItemText,
                             winsys::makeParam(i, sizeof text), winsys::fromPointer(text));
            texts.emplace_back(text);
        }
        return texts;
    }
    static std::vector<long> handles(winsys::Window dialog, int id) {
        std::vector<long> result;
        const int count =
            static_cast<int>(winsys::sendItem(dialog, id, winsys::msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i)
            result.push_back(static_cast<long>(
                winsys::sendItem(dialog, id, winsys::msg::ListQueryItemHandle, i)));
        return result;
    }
    static void pressOk(winsys::Window dialog, const std::string& entry) {
        winsys::setItemText(dialog, DID_FILENAME_ED, entry);
        winsys::testdrive::clickButton(winsys::item(dialog, winsys::kIdOk));
    }
    static void select(winsys::Window dialog, int id, int index) {
        winsys::sendItem(dialog, id, winsys::msg::ListSelectItem, index, 1);
    }
    // Compares whole texts with case; of equal items the first index is returned, and -1 when
    // there is none.
    static int indexOf(winsys::Window dialog, int id, const std::string& text) {
        const auto list = items(dialog, id);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == text)
                return static_cast<int>(i);
        return -1;
    }
    static std::vector<std::string> boxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : winsys::recordedMessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    std::filesystem::path root_;
    bool typesKept_ = true;
    // A member, so the addresses put into a record stay valid through the test body and TearDown.
    CallerTexts texts_;
};

} // namespace stddlgs::testing
