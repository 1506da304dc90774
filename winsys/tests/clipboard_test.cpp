// The clipboard: busy when open, text converted from and to the code page.
#include "winsys/clipboard.h"
#include "winsys/window.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace winsys;

namespace {

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initialise()); }
    // The clipboard is shared by the whole process, so one left open, as the first test does,
    // would make the next test's open fail.
    void TearDown() override {
        while (clipboardIsOpen())
            closeClipboard();
    }
};

TEST_F(Clipboard, ASecondOpenIsRefusedUntilClosed) {
    ASSERT_TRUE(openClipboard(kNoWindow));
    EXPECT_FALSE(openClipboard(kNoWindow));
    EXPECT_TRUE(closeClipboard());
    // Closing a clipboard that is not open reports failure, so the first close really did release
    // it.
    EXPECT_FALSE(closeClipboard());
    EXPECT_TRUE(openClipboard(kNoWindow));
}

TEST_F(Clipboard, TextIsPutOnlyWhileOpen) {
    EXPECT_FALSE(putClipboardText("closed"));
    EXPECT_FALSE(emptyClipboard());
    ClipboardSession session(kNoWindow);
    ASSERT_TRUE(session.isOpen());
    ASSERT_TRUE(emptyClipboard());
    EXPECT_FALSE(clipboardHasText());
    ASSERT_TRUE(putClipboardText("line one\r\nline two"));
    // value_or turns missing text into a plain mismatch instead of an invalid access. The line
    // break must come back as the same two bytes.
    EXPECT_EQ(clipboardText().value_or("?"), "line one\r\nline two");
}

TEST_F(Clipboard, TextIsConvertedBetweenTheCodePageAndTheSystem) {
    {
        ClipboardSession session(kNoWindow);
        // "Müller" in code page 850 (0x81 is u with diaeresis).
        ASSERT_TRUE(putClipboardText("M\x81ller"));
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Müller"));
    // Sets the text through Qt directly to check the opposite direction, and reads it back with no
    // session open.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Caf\u00e9 \u20ac"));
    // The euro sign has no place in code page 850.
    EXPECT_EQ(clipboardText().value_or("?"), "Caf\x82 ?");
}

TEST_F(Clipboard, TextEndsAtItsFirstNul) {
    ClipboardSession session(kNoWindow);
    // The explicit length of 12 (4 + 1 + 7) carries the NUL into the string; built from the
    // literal alone, it would already end at "kept".
    ASSERT_TRUE(putClipboardText(std::string("kept\0dropped", 12)));
    EXPECT_EQ(clipboardText().value_or("?"), "kept");
}

} // namespace

namespace {

TEST(ClipboardThreads, OtherThreadsGetNoTextInsteadOfACrash) {
    ASSERT_TRUE(initialise());
    // Both results start with the opposite of what is expected, so the checks pass only if the
    // worker really changed them.
    std::optional<std::string> seen = std::string("untouched");
    bool put = true;
    std::thread other([&] {
        seen = clipboardText();
        ClipboardSession session(kNoWindow);
        put = putClipboardText("from a worker");
    });
    // Joining first makes the worker's writes visible here and keeps the captured locals alive
    // while it runs.
    other.join();
    EXPECT_FALSE(seen.has_value());
    EXPECT_FALSE(put);
}

} // namespace
