/*
 * Turns the room's state into a row of buttons inside a scroll area. setState asks the page rules
 * which controls to show and how each looks, and rebuilds the whole row only when that answer or
 * the width mode differs from the last one. placeRow then sizes the row, and runs again on each
 * resize. Clicks leave as tapped with the control's id; the bar changes no state itself.
 */
#include "features/meeting/widgets/room/meeting_control_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <optional>

#include "features/meeting/widgets/room/meeting_ctrl_button.h"

namespace app {

namespace {

using room_page::CtrlButton;

// For the microphone and camera, filled picks the crossed-out "off" glyph; for the hand it picks
// the solid one. The other controls have one glyph and ignore it.
MeetingGlyph glyphFor(CtrlButton id, bool filled) {
    switch (id) {
        case CtrlButton::mic: return filled ? MeetingGlyph::micOff : MeetingGlyph::mic;
        case CtrlButton::cam: return filled ? MeetingGlyph::cameraOff : MeetingGlyph::camera;
        case CtrlButton::hand: return filled ? MeetingGlyph::handFilled : MeetingGlyph::hand;
        case CtrlButton::leaveSpeaking: return MeetingGlyph::logout;
        case CtrlButton::share: return MeetingGlyph::share;
        case CtrlButton::whiteboard: return MeetingGlyph::whiteboard;
        case CtrlButton::record: return MeetingGlyph::recordDot;
        case CtrlButton::signin: return MeetingGlyph::signin;
        case CtrlButton::leave: return MeetingGlyph::hangUp;
        case CtrlButton::startSignin: return MeetingGlyph::signin;
        case CtrlButton::signinResults: return MeetingGlyph::list;
        case CtrlButton::muteAll: return MeetingGlyph::micOff;
        case CtrlButton::end: return MeetingGlyph::power;
    }
    return MeetingGlyph::mic;
}

}  // namespace

MeetingControlBar::MeetingControlBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meetingControlBar"));
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // placeRow sets the row's size itself; a resizable area would stretch the row to the viewport
    // instead.
    scroll_->setWidgetResizable(false);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;}"
        "QScrollBar:horizontal{height:4px;background:transparent;margin:0;}"
        "QScrollBar::handle:horizontal{background:rgba(255,255,255,90);border-radius:2px;"
        "min-width:24px;}"
        "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;}"
        "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}"));
    scroll_->viewport()->setAutoFillBackground(false);
}

void MeetingControlBar::setState(const MeetingRoomState& state, bool wide) {
    // The new faces are worked out before any widget is touched, so an update that changes nothing
    // visible keeps the buttons, their focus and the scroll position.
    std::vector<Shown> shown;
    for (CtrlButton id : room_page::controlButtons(state))
        shown.push_back({id, room_page::controlFace(id, state)});
    // built_ lets the first call through even when its result equals the initial values, an empty
    // list and wide.
    if (built_ && shown == shown_ && wide == wide_) return;
    built_ = true;
    shown_ = std::move(shown);
    wide_ = wide;

    // The keyboard stays on the bar: on the same control when it is still shown, else on the one
    // before it. Taken away with its row, the focused button would pass it on along the window's
    // chain, out of the room.
    std::optional<std::pair<CtrlButton, size_t>> focused;
    // Both the id and the position are kept: the id finds the same control again, the position
    // finds a neighbour if it is gone.
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].second->hasFocus()) focused.emplace(buttons_[i].first, i);
    // The bar itself holds the focus while the row is replaced.
    if (focused) setFocus(Qt::OtherFocusReason);
    // These pointers belong to the old row's children, so they go before the row does.
    buttons_.clear();
    // Taking the row out stops setWidget from deleting it at once. deleteLater keeps the old
    // buttons alive until control returns to the event loop, which matters when a click on one of
    // them led here.
    QWidget* old = scroll_->takeWidget();
    if (old) old->deleteLater();
    row_ = new QWidget;
    row_->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Shown& s : shown_) {
        auto* button = new MeetingCtrlButton(s.face.label, glyphFor(s.id, s.face.filledIcon),
                                             s.face.look, wide_, row_);
        // The name carries the enum's number, so reordering the enum renames the buttons.
        button->setObjectName(QStringLiteral("ctrl_%1").arg(int(s.id)));
        // Copied for the lambda, since s refers into shown_, which the next rebuild replaces.
        const CtrlButton id = s.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { emit tapped(id); });
        // Equal stretch shares out the wide row; in the narrow one the buttons keep their fixed
        // width.
        layout->addWidget(button, wide_ ? 1 : 0);
        buttons_.emplace_back(s.id, button);
    }
    scroll_->setWidget(row_);
    scroll_->setHorizontalScrollBarPolicy(wide_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    placeRow();
    // Focus returns to a button only if the bar still has it; if it has moved elsewhere meanwhile,
    // it is left there.
    if (focused && hasFocus() && !buttons_.empty()) {
        MeetingCtrlButton* next = button(focused->first);
        // If the third of three buttons had the focus and is gone, before is 1 and the second gets
        // it. The later min keeps the index in range when the row has become much shorter.
        const size_t before = focused->second > 0 ? focused->second - 1 : 0;
        if (!next) next = buttons_[std::min(before, buttons_.size() - 1)].second;
        next->setFocus(Qt::OtherFocusReason);
    }
}

MeetingCtrlButton* MeetingControlBar::button(CtrlButton id) const {
    for (const auto& [key, widget] : buttons_)
        if (key == id) return widget;
    return nullptr;
}

std::vector<CtrlButton> MeetingControlBar::shownButtons() const {
    std::vector<CtrlButton> ids;
    for (const auto& [key, widget] : buttons_) ids.push_back(key);
    return ids;
}

void MeetingControlBar::placeRow() {
    // A resize can come before the first setState, when there is no row yet.
    if (!row_) return;
    const int rowHeight = row_->sizeHint().height();
    scroll_->setGeometry(0, kPaddingV, width(), height() - kPaddingV);
    if (wide_) {
        // A bar 1000 px wide gives a 720 px row with (1000 - 720) / 2 = 140 px on each side; one
        // of 600 px is filled completely.
        const int w = qMin(width(), kMaxRowWidth);
        row_->setFixedSize(w, rowHeight);
        scroll_->setGeometry((width() - w) / 2, kPaddingV, w, rowHeight);
    } else {
        // The row keeps its natural width and the area scrolls when that exceeds the bar. The area
        // keeps the full height set above, which leaves space under the buttons for the scroll
        // bar.
        row_->setFixedSize(row_->sizeHint().width(), rowHeight);
    }
}

void MeetingControlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRow();
}

void MeetingControlBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBackground));
    p.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(kTopLine));
}

}  // namespace app
