/*
 * Runs LockPinFlow against scripted prompts instead of real dialogs, and checks what it asked for,
 * what it told the user and which PIN LockStorage holds afterwards. The parameterised cases feed
 * one queue of answers through a single run; the two tests after them run the flow several times
 * to check what carries over between runs. LockStorage is static state shared by the tests, so the
 * fixture gives it a fresh in-memory store before a test and detaches it afterwards.
 */
#include "features/profile/pages/lock_pin_flow.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/i18n/i18n.h"
#include "core/storage/lock_storage.h"
#include "engine/storage/preference_store.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;

// One answer the fake screen gives, in order: to a PIN entry (none: cancelled), or to the lock
// dialog ("off", "change", or none: dismissed).
struct Answer {
    // An empty string and no value are different answers: the first is an entry sent with nothing
    // typed, the second a cancelled prompt.
    std::optional<QString> text;
};

// One script and its expected outcome. The rows fill it by position, so the order of the fields
// matters; the last two may be left out, but a row that sets the final flag has to spell out the
// field before it.
struct FlowCase {
    const char* name;
    std::optional<QString> storedPin;      // none: no PIN at the start
    std::vector<Answer> answers;
    std::vector<QString> titles;           // the entries asked for, by title key
    std::optional<QString> message;        // the notice key shown, none: nothing shown
    std::optional<QString> pinAfter;       // a PIN that unlocks afterwards; none: no PIN stored
    std::optional<QString> rejectedAfter;  // a PIN that no longer unlocks
    bool unmountAfterFirst = false;        // the screen goes away once the first answer is in
};

class LockPinFlowTest : public ::testing::TestWithParam<FlowCase> {
protected:
    void SetUp() override {
        LockStorage::init(prefs_);
        // The session flag is cleared explicitly, so no test depends on whether the one before it
        // left the session unlocked.
        LockStorage::setSessionUnlocked(false);
    }
    void TearDown() override { LockStorage::init(nullptr); }

    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
};

// Expected texts go through the same lookup as the flow's own, so the comparisons hold whichever
// language is loaded.
QString text(const QString& key) {
    return app::tr(key);
}

TEST_P(LockPinFlowTest, RunsTheAnswersThrough) {
    const FlowCase& c = GetParam();
    if (c.storedPin) {
        await(LockStorage::setPin(*c.storedPin));
        // Cleared again after setPin, so that the run starts locked whatever storing a PIN did to
        // the flag.
        LockStorage::setSessionUnlocked(false);
    }
    std::deque<Answer> answers(c.answers.begin(), c.answers.end());
    std::vector<QString> titles;
    std::vector<QString> messages;
    bool mounted = true;
    int asked = 0;
    // Both prompts draw from this one queue, so a script also fixes the order in which PIN entries
    // and the lock dialog may come.
    const auto next = [&]() -> std::optional<QString> {
        ++asked;
        // The screen is marked as gone before the answer is handed back, so the flow finds it gone
        // as soon as it resumes.
        if (c.unmountAfterFirst) mounted = false;
        // Taking from an empty deque is undefined, so an extra question is recorded as a failure
        // and then answered as cancelled, which lets the run end.
        if (answers.empty()) {
            ADD_FAILURE() << "asked more than answered";
            return std::nullopt;
        }
        const Answer a = answers.front();
        answers.pop_front();
        return a.text;
    };
    LockPinPrompts prompts;
    // A coroutine lambda reads its captures through the closure object, not from its own frame, so
    // the closures and the locals they refer to must live until the run is over. The second
    // argument, the hint, is ignored.
    prompts.promptPin = [&](QString title, QString) -> QCoro::Task<std::optional<QString>> {
        titles.push_back(title);
        co_return next();
    };
    prompts.chooseAction = [&]() -> QCoro::Task<std::optional<QString>> {
        // The dialog passes no title to its prompt, so a marker in angle brackets holds its place
        // in the recorded order.
        titles.push_back(QStringLiteral("<lock dialog>"));
        co_return next();
    };
    prompts.showMessage = [&](QString message) { messages.push_back(message); };
    prompts.mounted = [&] { return mounted; };

    LockPinFlow flow(prompts);
    await(flow.run());

    // Leftover answers mean the flow stopped early. With the failure raised for one question too
    // many, this makes the number of prompts exact.
    EXPECT_TRUE(answers.empty()) << "every answer was asked for";
    std::vector<QString> expectedTitles;
    // Title keys are translated, while the dialog marker, told apart by its leading bracket, is
    // compared as it stands.
    for (const QString& key : c.titles)
        expectedTitles.push_back(key.startsWith('<') ? key : text(key));
    EXPECT_EQ(titles, expectedTitles);
    // A run may show one notice at most, and an unexpected one fails the comparison as much as a
    // missing one.
    std::vector<QString> expectedMessages;
    if (c.message) expectedMessages.push_back(text(*c.message));
    EXPECT_EQ(messages, expectedMessages);
    EXPECT_EQ(LockStorage::hasPin(), c.pinAfter.has_value());
    if (c.pinAfter) EXPECT_TRUE(LockStorage::verifyPin(*c.pinAfter));
    if (c.rejectedAfter) EXPECT_FALSE(LockStorage::verifyPin(*c.rejectedAfter));
}

// Has to equal the literal the chooseAction fakes record, or the expected titles will not match.
const QString kLock = QStringLiteral("<lock dialog>");

// An empty first entry ends the set-up as silently as a cancel, but an empty confirmation counts
// as a mismatch: ChangeConfirmEmpty shows lock.pinMismatch and 2468 still unlocks. Change is the
// row that checks both sides: 135790 unlocks afterwards and 2468 no longer does. In the two
// ScreenGone rows neither a further prompt nor a notice follows the first answer.
INSTANTIATE_TEST_SUITE_P(
    Flows, LockPinFlowTest,
    ::testing::Values(
        FlowCase{"SetZeros", std::nullopt, {{"0000"}, {"0000"}},
                 {"lock.setPin", "lock.confirmPin"}, "lock.enabledToast", "0000"},
        FlowCase{"SetThreeDigits", std::nullopt, {{"123"}}, {"lock.setPin"}, "lock.pinDigitsError",
                 std::nullopt},
        FlowCase{"SetEmpty", std::nullopt, {{""}}, {"lock.setPin"}, std::nullopt, std::nullopt},
        FlowCase{"SetCancelled", std::nullopt, {{std::nullopt}}, {"lock.setPin"}, std::nullopt,
                 std::nullopt},
        FlowCase{"SetMismatch", std::nullopt, {{"1234"}, {"1243"}},
                 {"lock.setPin", "lock.confirmPin"}, "lock.pinMismatch", std::nullopt},
        FlowCase{"SetConfirmCancelled", std::nullopt, {{"1234"}, {std::nullopt}},
                 {"lock.setPin", "lock.confirmPin"}, std::nullopt, std::nullopt},
        FlowCase{"WrongCurrent", "2468", {{"1111"}}, {"lock.verifyOldPin"}, "lock.oldPinError",
                 "2468"},
        FlowCase{"VerifyCancelled", "2468", {{std::nullopt}}, {"lock.verifyOldPin"}, std::nullopt,
                 "2468"},
        FlowCase{"DialogDismissed", "2468", {{"2468"}, {std::nullopt}},
                 {"lock.verifyOldPin", kLock}, std::nullopt, "2468"},
        FlowCase{"TurnOff", "2468", {{"2468"}, {"off"}}, {"lock.verifyOldPin", kLock},
                 "lock.disabledToast", std::nullopt},
        FlowCase{"Change", "2468", {{"2468"}, {"change"}, {"135790"}, {"135790"}},
                 {"lock.verifyOldPin", kLock, "lock.setNewPin", "lock.confirmPin"},
                 "lock.enabledToast", "135790", "2468"},
        FlowCase{"ChangeConfirmEmpty", "2468", {{"2468"}, {"change"}, {"1357"}, {""}},
                 {"lock.verifyOldPin", kLock, "lock.setNewPin", "lock.confirmPin"},
                 "lock.pinMismatch", "2468"},
        FlowCase{"ChangeTooShort", "2468", {{"2468"}, {"change"}, {"12"}},
                 {"lock.verifyOldPin", kLock, "lock.setNewPin"}, "lock.pinDigitsError", "2468"},
        FlowCase{"ScreenGoneAfterTheEntry", std::nullopt, {{"1234"}}, {"lock.setPin"},
                 std::nullopt, std::nullopt, std::nullopt, true},
        FlowCase{"ScreenGoneAfterTheCurrentPin", "2468", {{"2468"}}, {"lock.verifyOldPin"},
                 std::nullopt, "2468", std::nullopt, true}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// One queue serves two runs: the first takes 2468 and "off", the second is cancelled at its first
// prompt. That prompt's title, set-up instead of verification, shows that the PIN is gone. A
// TEST_F on this fixture has no parameter, so GetParam must not be called here.
TEST_F(LockPinFlowTest, TurningTheLockOffLeadsToTheSetUpNextTime) {
    await(LockStorage::setPin("2468"));
    std::deque<std::optional<QString>> answers{QStringLiteral("2468"), QStringLiteral("off"),
                                               std::nullopt};
    std::vector<QString> titles;
    LockPinPrompts prompts;
    prompts.promptPin = [&](QString title, QString) -> QCoro::Task<std::optional<QString>> {
        titles.push_back(title);
        auto a = answers.front();
        answers.pop_front();
        co_return a;
    };
    // The dialog is not recorded in this test, so the expected titles hold the PIN entries alone.
    prompts.chooseAction = [&]() -> QCoro::Task<std::optional<QString>> {
        auto a = answers.front();
        answers.pop_front();
        co_return a;
    };
    prompts.showMessage = [](QString) {};
    prompts.mounted = [] { return true; };
    // The temporary flow lives until the end of the full expression, so it is still there while
    // await runs its coroutine.
    await(LockPinFlow(prompts).run());
    EXPECT_TRUE(LockStorage::sessionUnlocked()) << "turning off keeps the run unlocked";
    await(LockPinFlow(prompts).run());
    EXPECT_EQ(titles, (std::vector<QString>{app::tr("lock.verifyOldPin"), app::tr("lock.setPin")}));
}

// The dialog's check of the current PIN is the lock screen's counted try: five wrong guesses start
// the stored wait, during which even the right PIN is held back, here and at the lock screen.
TEST_F(LockPinFlowTest, GuessesFromTheDialogCountTowardsTheStoredWait) {
    // Time moves only when the test changes this variable, so the waits can be compared exactly.
    qint64 now = 1'000'000;
    LockStorage::setClock([&now] { return now; });
    await(LockStorage::setPin("2468"));
    // Titles and notices go into one list, so the result shows their order as well: a title
    // followed by the dialog marker means the PIN was accepted, a title followed by a notice that
    // it was not.
    const auto run = [](QString entry) {
        std::vector<QString> seen;
        LockPinPrompts prompts;
        prompts.promptPin = [&seen, entry](QString title,
                                           QString) -> QCoro::Task<std::optional<QString>> {
            seen.push_back(title);
            co_return entry;
        };
        prompts.chooseAction = [&seen]() -> QCoro::Task<std::optional<QString>> {
            seen.push_back(QStringLiteral("<lock dialog>"));
            co_return std::nullopt;
        };
        prompts.showMessage = [&seen](QString message) { seen.push_back(message); };
        prompts.mounted = [] { return true; };
        await(LockPinFlow(prompts).run());
        return seen;
    };
    // The last free try still answers with the plain wrong-PIN notice; the wait is first announced
    // on the attempt after it.
    for (int i = 1; i <= LockStorage::kFreeTries; ++i) {
        EXPECT_EQ(run("1111"),
                  (std::vector<QString>{text("lock.verifyOldPin"), text("lock.oldPinError")}));
        EXPECT_EQ(LockStorage::failCount(), i);
    }
    EXPECT_EQ(LockStorage::waitRemainingMs(), LockStorage::kFirstWaitMs);
    // The constant is in milliseconds and the text takes seconds, hence the division.
    const QString wait =
        app::tr(QStringLiteral("lock.waitBeforeRetry"), {LockStorage::kFirstWaitMs / 1000});
    EXPECT_EQ(run("2468"), (std::vector<QString>{text("lock.verifyOldPin"), wait}));
    // Moving on by exactly the wait is enough: at the boundary the right PIN is accepted again.
    now += LockStorage::kFirstWaitMs;
    EXPECT_EQ(run("2468"), (std::vector<QString>{text("lock.verifyOldPin"), kLock}));
    EXPECT_EQ(LockStorage::failCount(), 0) << "a right PIN clears the count";
    // The clock refers to a local variable, so it has to be taken out before the test returns.
    LockStorage::setClock(nullptr);
}

}  // namespace
}  // namespace app
