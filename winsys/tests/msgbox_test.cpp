// Message boxes and alarms in test mode: scripted answers, default buttons
// and the record.
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace winsys;

namespace {

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(initialise());
        ASSERT_TRUE(messageBoxesScripted()); // TALVORN_TEST is set for every test
        // The records are shared by the whole process, so each test starts from an empty one.
        clearMessageBoxRecords();
    }
};

TEST_F(MessageBoxes, ScriptedAnswersAreTakenInOrderThenTheDefaultButton) {
    queueMessageBoxAnswer(mbid::Yes);
    queueMessageBoxAnswer(mbid::Retry);
    EXPECT_EQ(messageBox(kNoWindow, "first", "TALVORNA", mb::YesNo), mbid::Yes);
    EXPECT_EQ(messageBox(kNoWindow, "second", "TALVORNA", mb::RetryCancel), mbid::Retry);
    // Both queued answers are used up, so the box takes its default, which is the second button of
    // Yes and No.
    EXPECT_EQ(messageBox(kNoWindow, "third", "TALVORNA", mb::YesNo | mb::DefaultButton2), mbid::No);
    const std::vector<MessageBoxRecord> boxes = recordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "first");
    EXPECT_EQ(boxes[0].title, "TALVORNA");
    EXPECT_EQ(boxes[2].answer, mbid::No);
    // The flags are recorded whole, with the default button's bits as well as the button set.
    EXPECT_EQ(boxes[2].flags, mb::YesNo | mb::DefaultButton2);
}

TEST_F(MessageBoxes, ButtonSetsAndTheirDefaults) {
    // Button flags with the buttons they should give, from left to right, and the identifier of
    // the one chosen by default.
    struct Case {
        std::uint32_t flags;
        std::vector<int> buttons;
        int defaultButton;
    };
    const Case cases[] = {
        {mb::Ok, {mbid::Ok}, mbid::Ok},
        {mb::OkCancel, {mbid::Ok, mbid::Cancel}, mbid::Ok},
        {mb::OkCancel | mb::DefaultButton2, {mbid::Ok, mbid::Cancel}, mbid::Cancel},
        {mb::YesNo | mb::Critical | mb::DefaultButton2, {mbid::Yes, mbid::No}, mbid::No},
        {mb::RetryCancel | mb::Warning, {mbid::Retry, mbid::Cancel}, mbid::Retry},
        {mb::YesNoCancel | mb::DefaultButton3, {mbid::Yes, mbid::No, mbid::Cancel}, mbid::Cancel},
        // A default beyond the buttons falls back to the first one.
        {mb::Ok | mb::DefaultButton3, {mbid::Ok}, mbid::Ok},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageBoxButtons(c.flags), c.buttons) << c.flags;
        EXPECT_EQ(messageBoxDefault(c.flags), c.defaultButton) << c.flags;
        // No answer is queued, so the box returns its default. The added modal flag must not
        // change that, which shows that the button set and the default are read from their own
        // bits.
        EXPECT_EQ(messageBox(kNoWindow, "x", "y", c.flags | mb::SystemModal), c.defaultButton);
    }
}

TEST_F(MessageBoxes, AlarmsAndTonesAreRecorded) {
    alarm(Alarm::Error);
    alarm(Alarm::Note);
    tone(880, 120);
    // Alarms and tones share one list in the order they sounded; isTone tells which fields of an
    // entry have a meaning.
    const std::vector<AlarmRecord> alarms = recordedAlarms();
    ASSERT_EQ(alarms.size(), 3u);
    EXPECT_EQ(alarms[0].kind, Alarm::Error);
    EXPECT_FALSE(alarms[0].isTone);
    EXPECT_EQ(alarms[1].kind, Alarm::Note);
    EXPECT_TRUE(alarms[2].isTone);
    EXPECT_EQ(alarms[2].frequency, 880);
    EXPECT_EQ(alarms[2].durationMs, 120);
}

} // namespace

namespace {

// Outside test mode a real box is shown; here a timer plays the user.
TEST(ShownMessageBox, ShowsItsButtonsWithTheDefaultAndReturnsTheOneChosen) {
    ASSERT_TRUE(initialise());
    // From here a real box opens and waits for a click, so the timer has to be set up before
    // messageBox is called.
    setMessageBoxesScripted(false);
    clearMessageBoxRecords();
    QStringList texts;
    QString defaultText;
    QString shownTitle;
    // messageBox does not return until a button is chosen. The timer fires inside the box's own
    // event loop, the only place where the test can still act.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The active modal widget may be missing or of another kind, and the cast then gives null;
        // any visible message box is taken instead.
        if (box == nullptr) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<QMessageBox*>(widget);
                    candidate != nullptr && candidate->isVisible())
                    box = candidate;
        }
        ASSERT_NE(box, nullptr);
        shownTitle = box->windowTitle();
        // The texts and the default are copied out before the click, because the click closes the
        // box.
        for (QAbstractButton* button : box->buttons())
            texts << button->text();
        defaultText = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
        box->grab().save(QString::fromStdString(::testing::TempDir() + "/msgbox.png"));
        // Presses Yes although No is the default, so the result shows that the chosen button is
        // returned and not the default one.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QLatin1String("Yes"))
                button->click();
    });
    const int answer = messageBox(kNoWindow, "Do you really want to quit?", "TALVORNA",
                                  mb::YesNo | mb::Critical | mb::DefaultButton2);
    // Put back before the checks, since a fatal one would leave the test early and later tests
    // would open real boxes.
    setMessageBoxesScripted(true);
    EXPECT_EQ(answer, mbid::Yes);
    EXPECT_EQ(shownTitle, QLatin1String("TALVORNA"));
    EXPECT_TRUE(texts.contains(QLatin1String("Yes")));
    EXPECT_TRUE(texts.contains(QLatin1String("No")));
    EXPECT_EQ(defaultText, QLatin1String("No"));
    // A box that was really shown leaves a record too, just like a scripted one.
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].answer, mbid::Yes);
}

} // namespace
