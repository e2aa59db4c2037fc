/*
 * Shows the buttons that fit the call's state and passes their clicks on as the widget's own
 * signals. setState() reduces the state to a phase group, the kind of call and the two switches,
 * and rebuild() replaces the whole row only when one of these changed. Nothing here alters the
 * call itself; a switch's new look comes with the next setState().
 */
#include "features/call/widgets/call_controls.h"

#include <QHBoxLayout>

#include "features/call/widgets/call_round_button.h"

namespace app {

namespace {

const QColor kRed(0xF5, 0x6C, 0x6C);
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kTranslucent(255, 255, 255, 46);
const QColor kWhite(Qt::white);

// Unscoped, so that a group converts to the int held in shown_. That starts at -1, which is no
// group, so the first setState() always builds the row.
enum Group { kNone, kCalling, kRinging, kInCall };

// Connecting and active share a group, so the buttons are not replaced, nor a press on them lost,
// when the call gets through.
int groupOf(CallPhase phase) {
    switch (phase) {
        case CallPhase::calling:
            return kCalling;
        case CallPhase::ringing:
            return kRinging;
        case CallPhase::connecting:
        case CallPhase::active:
            return kInCall;
        default:
            return kNone;
    }
}

}  // namespace

CallControls::CallControls(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kBigButton);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
}

void CallControls::setState(const CallState& state) {
    const auto shown =
        std::make_tuple(groupOf(state.phase), state.isVideo(), state.micEnabled, state.camEnabled);
    if (shown == shown_) return;
    shown_ = shown;
    rebuild(state);
}

void CallControls::rebuild(const CallState& state) {
    // Taking index 0 moves the rest down, until an empty row returns null. Deletion waits for the
    // event loop, so each old button is hidden at once.
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // it may be the button whose click led here
        }
        // takeAt() gives up ownership of the item; deleting it does not delete its widget.
        delete item;
    }
    const auto add = [this](CallGlyph glyph, QColor background, QColor color, int size,
                            void (CallControls::*signal)()) {
        auto* button = new CallRoundButton(glyph, background, color, size, this);
        connect(button, &CallRoundButton::clicked, this, signal);
        row_->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    // This stretch and the one at the end share the spare width, which centres the buttons.
    row_->addStretch();
    switch (groupOf(state.phase)) {
        case kCalling:
            add(CallGlyph::hangUp, kRed, kWhite, kBigButton, &CallControls::cancelRequested);
            break;
        case kRinging:
            add(CallGlyph::hangUp, kRed, kWhite, kBigButton, &CallControls::rejectRequested);
            row_->addSpacing(kAnswerGap);
            add(state.isVideo() ? CallGlyph::camera : CallGlyph::phone, kGreen, kWhite, kBigButton,
                &CallControls::acceptRequested);
            break;
        case kInCall:
            add(state.micEnabled ? CallGlyph::mic : CallGlyph::micOff, kTranslucent,
                state.micEnabled ? kWhite : kRed, kSmallButton, &CallControls::micToggled);
            row_->addSpacing(kGap);
            add(CallGlyph::hangUp, kRed, kWhite, kBigButton, &CallControls::hangupRequested);
            row_->addSpacing(kGap);
            // A voice call gets a blank as wide as the camera button, so hang-up stays in the
            // middle: 56 + 28 on either side of its 68.
            if (state.isVideo())
                add(state.camEnabled ? CallGlyph::camera : CallGlyph::cameraOff, kTranslucent,
                    state.camEnabled ? kWhite : kRed, kSmallButton, &CallControls::camToggled);
            else
                row_->addSpacing(kSmallButton);
            break;
        default:
            break;
    }
    row_->addStretch();
}

}  // namespace app
