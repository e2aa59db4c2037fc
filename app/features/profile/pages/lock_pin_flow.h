#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace app {

// What the PIN settings flow asks of the screen; the real one opens dialogs, tests answer in turn.
struct LockPinPrompts {
    // One PIN entry: the text entered, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString hint)> promptPin;
    // The lock dialog after a right PIN: "off", "change" or none.
    std::function<QCoro::Task<std::optional<QString>>()> chooseAction;
    // A short notice that replaces the one showing.
    std::function<void(QString text)> showMessage;
    // False once the screen that started the flow is gone.
    std::function<bool()> mounted;
};

// The app-lock entry of the settings: sets a PIN when none is stored; otherwise asks for it and then
// turns the lock off or changes the PIN.
class LockPinFlow {
public:
    static constexpr int kMinPinLength = 4;
    static constexpr int kMaxPinLength = 6;
    static constexpr auto kActionOff = "off";
    static constexpr auto kActionChange = "change";

    explicit LockPinFlow(LockPinPrompts prompts);

    QCoro::Task<void> run();

private:
    // Asks for a new PIN twice and stores it; |isChange| only picks the first title.
    QCoro::Task<void> _setupPin(bool isChange);

    LockPinPrompts prompts_;
};

}  // namespace app
