/*
 * Drives the create and join forms in a real, active window and checks focus, tab order, visible
 * fields, messages and tile texts. The create form gets a fixed clock, and in all but the last
 * test its pickers are replaced by fakes that note what they were asked and answer with values the
 * test has set. The last test works the real date and time pickers through their buttons. Picks
 * are coroutines, so a test sets the answers first, then starts a pick and waits for it to finish.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QTimeEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <ctime>

#include "core/i18n/i18n.h"
#include "engine/state/provider_container.h"
#include "features/meeting/widgets/scheduling/create_meeting_form.h"
#include "features/meeting/widgets/scheduling/join_meeting_form.h"
#include "features/meeting/widgets/scheduling/meeting_date_time_picker.h"
#include "features/meeting/widgets/scheduling/meeting_time_tile.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/support/fixtures/app/scoped_window.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using testing_support::await;

struct DateAsk {
    QDate first, initial, last;
};

// Shows the forms in a window of their own, texts loaded, without any server: nothing here gets
// past the checks.
class MeetingFormWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::loadBuiltinTexts(prefs_, support_.path());
        window_ = testing::makeScopedWindow(container_, QSize(480, 668));
    }
    // The window goes first and takes its form with it, so no form is left when the texts are
    // unloaded.
    void TearDown() override {
        window_.reset();
        testing::unloadTexts();
    }

    // Adding the form to the layout makes the window its parent and owner, so the tests do not
    // delete it. The window has to be active, or focus and Tab would not behave as the tests
    // expect. The check is an EXPECT because the ASSERT macros cannot be used in a function that
    // returns a value.
    template <class Form>
    Form* show(Form* form) {
        window_->layout()->addWidget(form);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        return form;
    }

    // Both fakes read pickedDate_ and pickedTime_ when they are called, so a test may change the
    // answer between two picks; an empty value stands for a cancelled picker.
    CreateMeetingForm* scheduleForm(QDateTime now) {
        auto* form = show(new CreateMeetingForm(container_, [] {}, [] {}));
        form->setClock([now] { return now; });
        form->setPickers(
            [this](QWidget*, QDate first, QDate initial, QDate last) -> QCoro::Task<std::optional<QDate>> {
                dateAsks_.append({first, initial, last});
                co_return pickedDate_;
            },
            [this](QWidget*, QTime initial) -> QCoro::Task<std::optional<QTime>> {
                timeAsks_.append(initial);
                co_return pickedTime_;
            });
        return form;
    }

    // Notes the focused widget's name before pressing Tab, so the first name is where the focus
    // began, and the final press moves the focus past the last name. A caller that wants to walk
    // again must set the focus back first.
    QStringList tabOrder(int steps) {
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            names.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                      : QStringLiteral("(none)"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return names;
    }

    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    QTemporaryDir support_;
    engine::ProviderContainer container_;
    std::unique_ptr<QWidget> window_;
    QList<DateAsk> dateAsks_;
    QList<QTime> timeAsks_;
    std::optional<QDate> pickedDate_;
    std::optional<QTime> pickedTime_;
};

// Built when used: the rules tests set the zone first.
QDateTime now() { return QDateTime(QDate(2026, 3, 7), QTime(14, 20, 33), Qt::LocalTime); }

TEST_F(MeetingFormWidgetTest, TheEndPickerBeforeAnyStartOffersThirtyDaysFromToday) {
    CreateMeetingForm* form = scheduleForm(now());
    pickedDate_ = QDate(2026, 3, 9);
    pickedTime_ = QTime(8, 45);
    await(form->pickEndTime());
    ASSERT_EQ(dateAsks_.size(), 1);
    EXPECT_EQ(dateAsks_[0].first, QDate(2026, 3, 7));
    EXPECT_EQ(dateAsks_[0].last, QDate(2026, 4, 6));
    // The initial time is now plus one hour, seconds included: 14:20:33 gives 15:20:33.
    EXPECT_EQ(timeAsks_, QList<QTime>{QTime(15, 20, 33)});
    EXPECT_EQ(form->endTile()->shownText(), "2026-03-09 08:45");
    EXPECT_EQ(form->startTile()->shownText(), app::tr("meeting.pickTime"));
}

TEST_F(MeetingFormWidgetTest, CancelledPickersKeepWhatTheTilesShowed) {
    CreateMeetingForm* form = scheduleForm(now());
    await(form->pickStartTime());  // no date
    EXPECT_FALSE(form->startAt());
    EXPECT_EQ(form->startTile()->shownText(), app::tr("meeting.pickTime"));
    EXPECT_TRUE(timeAsks_.isEmpty()) << "no time is asked without a date";

    pickedDate_ = QDate(2026, 3, 7);
    pickedTime_ = QTime(9, 5);
    await(form->pickStartTime());
    // pickedDate_ is still set, so the date is answered and only the time is cancelled; half a
    // choice must change nothing.
    pickedTime_.reset();  // a date, then the time cancelled
    await(form->pickStartTime());
    EXPECT_EQ(form->startTile()->shownText(), "2026-03-07 09:05");
    EXPECT_EQ(form->startAt(), QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::LocalTime));
}

TEST_F(MeetingFormWidgetTest, AnEndBeforeTheStartIsRefusedWithAClearMessage) {
    CreateMeetingForm* form = scheduleForm(now());
    form->titleField()->setText("Weekly");
    pickedDate_ = QDate(2026, 3, 8);
    pickedTime_ = QTime(10, 0);
    await(form->pickStartTime());
    pickedTime_ = QTime(9, 0);  // the start's day, an hour earlier
    await(form->pickEndTime());
    EXPECT_EQ(dateAsks_.last().first, QDate(2026, 3, 8)) << "the end picker starts at the start";
    // One hour after the 10:00 start. The answer given was 9:00 on the same day, which lies before
    // the start, so submit stops at the check and the form must be ready for another try.
    EXPECT_EQ(timeAsks_.last(), QTime(11, 0));
    await(form->submit());
    EXPECT_EQ(form->lastToast(), app::tr("meeting.endBeforeStart"));
    EXPECT_NE(form->lastToast(), "meeting.endBeforeStart") << "the text is in every pack";
    EXPECT_FALSE(form->isSubmitting());
    EXPECT_TRUE(form->createButton()->isEnabled());
}

TEST_F(MeetingFormWidgetTest, TheSwitchesChangeTheFormAtOnce) {
    CreateMeetingForm* form = scheduleForm(now());
    EXPECT_TRUE(form->videoSwitch()->isChecked());
    EXPECT_FALSE(form->passwordField()->isVisible());
    form->passwordSwitch()->click();
    EXPECT_TRUE(form->passwordField()->isVisible());
    EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Password);
    form->videoSwitch()->click();
    bool audioShown = false;
    // The label is looked for by its text among the visible ones, so one that exists but is hidden
    // does not count.
    for (QLabel* l : form->findChildren<QLabel*>())
        audioShown |= l->isVisible() && l->text() == app::tr("meeting.audioMeeting");
    EXPECT_TRUE(audioShown);
}

TEST_F(MeetingFormWidgetTest, TheScheduleFormStartsInTheTopicAndTabsDownTheForm) {
    CreateMeetingForm* form = scheduleForm(now());
    // Tab skips hidden widgets, so the password field joins the order only once its switch is on.
    form->passwordSwitch()->click();
    form->titleField()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->titleField()->hasFocus(); }));
    EXPECT_EQ(tabOrder(9),
              (QStringList{"createMeetingTitle", "createMeetingStart", "createMeetingEnd",
                           "createMeetingVideo", "createMeetingHasPassword",
                           "createMeetingPassword", "createMeetingRecord", "createMeetingCancel",
                           "createMeetingCreate"}));
}

TEST_F(MeetingFormWidgetTest, TheScheduleFormHasTheFocusInItsTopicWhenShown) {
    CreateMeetingForm* form = scheduleForm(now());
    // The focus is given to the form itself and has to end up in the title field.
    form->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->titleField()->hasFocus(); }));
}

TEST_F(MeetingFormWidgetTest, TheCodeFieldKeepsDigitsWithTheCaretAtTheEnd) {
    auto* form = show(new JoinMeetingForm(container_, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->codeField()->hasFocus(); }))
        << "the code field has the focus at once";
    form->codeField()->insert("12-34 56");
    EXPECT_EQ(form->codeField()->text(), "123456");
    // Eight characters went in and two were dropped, so the caret belongs at 6, not 8. It must be
    // at the end for the next keys to follow on: 7 and 8 are added, x is dropped.
    EXPECT_EQ(form->codeField()->cursorPosition(), 6);
    QTest::keyClicks(form->codeField(), "7x8");
    EXPECT_EQ(form->codeField()->text(), "12345678");
    EXPECT_TRUE(form->clearButton()->isVisible());
}

TEST_F(MeetingFormWidgetTest, ClearingTheCodeHidesThePasswordFieldAndTheError) {
    auto* form = show(new JoinMeetingForm(container_, {}));
    form->needPasswordButton()->click();
    ASSERT_TRUE(form->passwordField()->isVisible());
    EXPECT_TRUE(form->passwordField()->hasFocus());
    QTest::keyClicks(form->passwordField(), "pw");
    // Enter in the password field with no code: the code is asked for, nothing is looked up.
    QTest::keyClick(form->passwordField(), Qt::Key_Return);
    EXPECT_EQ(form->error(), app::tr("meeting.codeRequired"));
    EXPECT_FALSE(form->isJoining());

    // A code is put in first so that the button has something to clear.
    form->codeField()->setText("42");
    form->clearButton()->click();
    EXPECT_TRUE(form->codeField()->text().isEmpty());
    EXPECT_FALSE(form->passwordField()->isVisible());
    EXPECT_TRUE(form->needPasswordButton()->isVisible());
    EXPECT_EQ(form->passwordField()->text(), "pw") << "hiding the field keeps its text";
    EXPECT_FALSE(form->error());
    EXPECT_FALSE(form->clearButton()->isVisible());
}

TEST_F(MeetingFormWidgetTest, ACodeOfLettersOnlyIsAskedForAgain) {
    auto* form = show(new JoinMeetingForm(container_, {}));
    // Cleaning leaves nothing of the letters, so this ends in the same message as joining with no
    // code.
    form->codeField()->setText("abc");
    form->joinButton()->click();
    EXPECT_EQ(form->error(), app::tr("meeting.codeRequired"));
}

TEST_F(MeetingFormWidgetTest, TheJoinFormTabsFromTheCodeToTheJoinButton) {
    auto* form = show(new JoinMeetingForm(container_, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->codeField()->hasFocus(); }));
    EXPECT_EQ(tabOrder(3), (QStringList{"joinMeetingCode", "joinMeetingNeedPassword", "joinMeetingJoin"}));
    form->needPasswordButton()->click();
    // The first walk left the focus past the join button, so it is set back. The password field
    // takes the place of the button that opened it: the second name changes and the other two
    // stay.
    form->codeField()->setFocus();
    EXPECT_EQ(tabOrder(3), (QStringList{"joinMeetingCode", "joinMeetingPassword", "joinMeetingJoin"}));
}

// Runs the event loop until the named child exists, because a picker need not be there as soon as
// the click returns. The result is null when the wait times out, so callers must check it.
template <class T>
T* waitForChild(QWidget* window, const char* name) {
    T* found = nullptr;
    QTest::qWaitFor([&] { return (found = window->findChild<T*>(QLatin1String(name))) != nullptr; });
    return found;
}

// A failed ASSERT_NE leaves this function only; the test that called it goes on.
void press(QWidget* window, const char* button) {
    auto* tap = window->findChild<QPushButton*>(QLatin1String(button));
    ASSERT_NE(tap, nullptr) << button;
    tap->click();
}

TEST_F(MeetingFormWidgetTest, TheRealPickersOfferTheBoundsAndGiveTheChoiceOrNothing) {
    auto* form = show(new CreateMeetingForm(container_, [] {}, [] {}));
    // The real pickers stay in place here; the fixed clock makes the range run from 7 March 2026
    // to 365 days later.
    form->setClock([] { return now(); });
    form->startTile()->click();
    auto* calendar = waitForChild<QCalendarWidget>(window_.get(), "meetingDatePicker");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 7));
    EXPECT_EQ(calendar->maximumDate(), QDate(2027, 3, 7));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 7));
    // A calendar can hand its focus to an inner view, so either place counts.
    EXPECT_TRUE(calendar->hasFocus() || calendar->isAncestorOf(QApplication::focusWidget()));
    calendar->setSelectedDate(QDate(2027, 5, 1));  // past the last date: held at it
    EXPECT_EQ(calendar->selectedDate(), QDate(2027, 3, 7));
    calendar->setSelectedDate(QDate(2026, 3, 20));
    testing_support::saveScreen(*window_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "create_meeting_date_picker");
    press(window_.get(), "meetingPickerOk");
    auto* time = waitForChild<QTimeEdit>(window_.get(), "meetingTimePicker");
    ASSERT_NE(time, nullptr);
    // The clock's 14:20:33 reaches the time picker without its seconds.
    EXPECT_EQ(time->time(), QTime(14, 20));
    time->setTime(QTime(7, 45));
    testing_support::saveScreen(*window_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "create_meeting_time_picker");
    press(window_.get(), "meetingPickerOk");
    // The choice comes back through a coroutine after the button is pressed, so the start is
    // waited for rather than read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->startAt().has_value(); }));
    EXPECT_EQ(form->startTile()->shownText(), "2026-03-20 07:45");

    // Cancelled at the date, then at the time: the start stays.
    form->startTile()->click();
    ASSERT_NE(waitForChild<QCalendarWidget>(window_.get(), "meetingDatePicker"), nullptr);
    press(window_.get(), "meetingPickerCancel");
    // The old calendar must be gone before the next picker opens, or the search by name below
    // could find it instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->findChild<QCalendarWidget*>(); }));
    EXPECT_EQ(form->startTile()->shownText(), "2026-03-20 07:45");
    form->endTile()->click();
    calendar = waitForChild<QCalendarWidget>(window_.get(), "meetingDatePicker");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 20)) << "the end starts at the start";
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 4, 19));
    press(window_.get(), "meetingPickerOk");
    ASSERT_NE(waitForChild<QTimeEdit>(window_.get(), "meetingTimePicker"), nullptr);
    // One hour after the 07:45 start. Cancelling here also drops the date already accepted, so the
    // end stays empty.
    EXPECT_EQ(window_->findChild<QTimeEdit*>()->time(), QTime(8, 45));
    press(window_.get(), "meetingPickerCancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->findChild<QTimeEdit*>(); }));
    EXPECT_FALSE(form->endAt());
    EXPECT_EQ(form->endTile()->shownText(), app::tr("meeting.pickTime"));
}

}  // namespace
}  // namespace app
