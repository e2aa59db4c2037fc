/*
 * Shows a dark, centred PIN form and leaves it when LockStorage accepts the PIN or the user signs
 * out. Enter and the button both lead to unlock(), which checks the PIN asynchronously and then
 * either emits unlocked() and routes on, or shows the failure. refreshWait() turns a wait imposed
 * by LockStorage into a countdown and a disabled button, ticking once a second while it lasts.
 * busy_ admits one check at a time, and the coroutines hold the page through a QPointer because it
 * may be destroyed while they are suspended.
 */
#include "features/profile/pages/lock_page.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/router/app_router.h"
#include "core/router/route_guard.h"
#include "core/storage/lock_storage.h"
#include "engine/router/router.h"
#include "engine/state/provider_container.h"
#include "features/auth/providers/auth_notifier.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr auto kImLocation = "/im";
constexpr int kIconSize = 64;
constexpr int kWaitTickMs = 1000;

QString text(const char* key, const QVariantList& args = {}) {
    return app::tr(QLatin1String(key), args);
}

// HexRgb drops the alpha byte: 0xFF2F6BFF becomes #2f6bff.
QString rgb(QRgb color) {
    return QColor::fromRgba(color).name(QColor::HexRgb);
}

// The accent square with a white padlock.
QLabel* lockIcon() {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(LockPage::kAccent));
    p.drawRoundedRect(pixmap.rect(), 16, 16);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(20, 30, 24, 18), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3));
    // Angles are in sixteenths of a degree, so this is the upper half of the ellipse, the shackle:
    // its ends sit at y = 28, just above the body that starts at 30.
    p.drawArc(QRectF(24, 17, 16, 22), 0, 180 * 16);
    // Painting has to finish before the pixmap is copied into the label.
    p.end();
    auto* label = new PlainLabel;
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// An eye, crossed out while the PIN is hidden.
QIcon eyeIcon(bool crossed) {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 180), 1.6));
    p.drawEllipse(QRectF(2, 6, 16, 8));
    p.setBrush(QColor(255, 255, 255, 180));
    p.drawEllipse(QRectF(7.5, 7.5, 5, 5));
    if (crossed) p.drawLine(QPointF(3, 17), QPointF(17, 3));
    p.end();
    return QIcon(pixmap);
}

}  // namespace

LockPage::LockPage(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("LockPage"));
    // By style sheet, not by palette: under the application's style sheet a palette's window
    // colour does not reach the scroll area's content, which would paint the light page colour.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#LockPage { background: %1; }"
                                 "#lockScroll, #lockHolder { background: transparent; }")
                      .arg(rgb(kBackground)));

    auto* column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    layout->addWidget(lockIcon());

    auto* title = new PlainLabel(text("lock.appLocked"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 600;"));
    layout->addWidget(title);

    status_ = new PlainLabel(text("lock.enterPinToUnlock"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153);"));
    layout->addWidget(status_);

    pin_ = new QLineEdit;
    pin_->setObjectName(QStringLiteral("pinField"));
    // The pattern also matches an empty field, so that everything can be deleted again; signs,
    // spaces and letters are refused as they are typed.
    pin_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kMaxPinLength)), pin_));
    pin_->setMaxLength(kMaxPinLength);
    pin_->setEchoMode(QLineEdit::Password);
    pin_->setPlaceholderText(text("profile.lockPassword"));
    pin_->setInputMethodHints(Qt::ImhDigitsOnly);
    pin_->setStyleSheet(QStringLiteral(
        "QLineEdit { color: white; background: rgba(255,255,255,20); border: 1px solid "
        "rgba(255,255,255,60); border-radius: 8px; padding: 10px; letter-spacing: 6px; "
        "font-size: 18px; }"));
    auto* eye = pin_->addAction(eyeIcon(true), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("toggleObscure"));
    eye->setText(QStringLiteral("show"));
    // The echo mode is the state; text and icon follow it. The action's text names what the next
    // click does, so it reads "hide" once the digits are visible, while the icon shows the present
    // state and loses its cross.
    connect(eye, &QAction::triggered, this, [this, eye] {
        const bool hidden = pin_->echoMode() == QLineEdit::Password;
        pin_->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setText(hidden ? QStringLiteral("hide") : QStringLiteral("show"));
        eye->setIcon(eyeIcon(!hidden));
    });
    connect(pin_, &QLineEdit::returnPressed, this, &LockPage::unlock);
    layout->addWidget(pin_);

    error_ = new PlainLabel;
    error_->setObjectName(QStringLiteral("pinError"));
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(kErrorColor)));
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    unlock_ = new QPushButton(text("lock.unlock"));
    unlock_->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
        "padding: 12px; font-weight: 600; } QPushButton:disabled { background: rgba(47,107,255,90); }")
                               .arg(rgb(kAccent)));
    connect(unlock_, &QPushButton::clicked, this, &LockPage::unlock);
    layout->addWidget(unlock_);

    forgot_ = new QPushButton(text("lock.forgotPin"));
    forgot_->setFlat(true);
    // A text button: none of the raised buttons' fill.
    forgot_->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgba(255,255,255,128); background: transparent; border: none;"
        " padding: 8px; } QPushButton:hover, QPushButton:pressed { color: white;"
        " background: transparent; }"));
    connect(forgot_, &QPushButton::clicked, this, &LockPage::forgotPin);
    layout->addWidget(forgot_);

    setTabOrder(pin_, unlock_);
    setTabOrder(unlock_, forgot_);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("lockScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("lockHolder"));
    auto* centre = new QVBoxLayout(holder);
    // Equal stretches above and below keep the form centred; in a low window they shrink to
    // nothing and the area scrolls.
    centre->addStretch();
    centre->addWidget(column, 0, Qt::AlignHCenter);
    centre->addStretch();
    scroll->setWidget(holder);
    // The scroll area fills its content with the window colour: the page's shows through instead.
    holder->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    waitTimer_ = new QTimer(this);
    waitTimer_->setInterval(kWaitTickMs);
    connect(waitTimer_, &QTimer::timeout, this, &LockPage::refreshWait);
    setFocusProxy(pin_);
    // Picks up a wait that is already running when the page opens.
    refreshWait();
}

void LockPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<LockPage> self(this);
    // Put off to the next turn of the event loop, when the show event has been dealt with.
    QTimer::singleShot(0, this, [self] {
        if (self) self->pin_->setFocus(Qt::OtherFocusReason);
    });
}

// An empty text hides the label, so it takes no room in the column.
void LockPage::setError(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

// Called at start, on each timer tick and after a refused attempt. The running timer doubles as
// the sign that the error label holds a countdown.
void LockPage::refreshWait() {
    const qint64 remaining = LockStorage::waitRemainingMs();
    if (remaining <= 0) {
        // Only a countdown is cleared here. After a wrong PIN that brings no wait the timer is
        // idle, so the wrong-PIN message stays.
        if (waitTimer_->isActive()) {
            waitTimer_->stop();
            setError({});
        }
        unlock_->setEnabled(true);
        return;
    }
    // Rounds up, so the count does not show 0 while a wait remains: 1 ms gives 1, 1000 gives 1 and
    // 1001 gives 2.
    const qint64 seconds = (remaining + 999) / 1000;
    setError(text("lock.waitBeforeRetry", {seconds}));
    unlock_->setEnabled(false);
    if (!waitTimer_->isActive()) waitTimer_->start();
}

void LockPage::unlock() {
    // Enter in the field gets here even while the button is disabled, so the flag, not the button,
    // keeps out a second check.
    if (busy_) return;
    const QString pin = pin_->text().trimmed();
    // Too short a PIN is turned away here and does not reach LockStorage::attempt().
    if (pin.size() < kMinPinLength) {
        setError(text("lock.pinLengthError"));
        return;
    }
    // The check takes a moment on a worker; the button waits for it.
    busy_ = true;
    unlock_->setEnabled(false);
    QPointer<LockPage> self(this);
    // A lambda without captures, called at once: its parameters are copied into the coroutine's
    // frame, while captures would be gone with the temporary lambda once unlock() returns.
    [](QPointer<LockPage> self, QString pin) -> QCoro::Task<void> {
        // Starting at Wrong means that an exception from attempt() is handled as a wrong PIN.
        LockStorage::Attempt result = LockStorage::Attempt::Wrong;
        std::optional<QString> storeFailure;
        try {
            result = co_await LockStorage::attempt(pin);
        } catch (const std::exception& e) {
            // A wrong PIN whose count could not be saved: shown, and the page stays usable.
            storeFailure = QString::fromUtf8(e.what());
        }
        // The page may have been destroyed during the check, so none of its members are touched
        // before this test.
        if (!self) co_return;
        self->busy_ = false;
        self->unlock_->setEnabled(true);
        switch (result) {
            case LockStorage::Attempt::Unlocked:
                emit self->unlocked();
                self->container_.read(routerProvider).go(QLatin1String(kImLocation));
                break;
            case LockStorage::Attempt::MustWait:
                // The typed PIN stays for when the wait is over.
                self->refreshWait();
                break;
            case LockStorage::Attempt::Wrong:
                // Counts the wrong PINs on this page object alone; the waiting time comes from
                // LockStorage.
                ++self->failCount_;
                self->status_->setText(text("lock.failCount", {self->failCount_}));
                self->pin_->clear();
                self->pin_->setFocus(Qt::OtherFocusReason);
                self->setError(text("lock.wrongPin"));
                // Comes after the wrong-PIN text, since a wait that has just begun replaces it
                // with the countdown.
                self->refreshWait();
                // Comes last, so that the failed save is not hidden by what refreshWait() has just
                // shown.
                if (storeFailure)
                    self->setError(text("lock.wrongPin") + u'\n' +
                                   text("lock.storeFailed", {*storeFailure}));
                break;
        }
    }(self, pin);
}

void LockPage::forgotPin() {
    QPointer<LockPage> self(this);
    [](QPointer<LockPage> self) -> QCoro::Task<void> {
        const std::optional<bool> answer = co_await showConfirmDialog(
            self, text("lock.forgotPin"), text("lock.forgotPinConfirm"), text("profile.logout"));
        // Stops on both a cancel and a closed dialog: the comparison holds for false and for no
        // answer.
        if (!self || answer != true) co_return;
        // The account's password at the next sign-in clears the PIN.
        co_await LockStorage::forgetPin();
        // The PIN is already forgotten at this point, whether or not the page is still there to
        // sign out.
        if (!self) co_return;
        // Ends the session the way signing out does: the server is told, the socket closes,
        // the stored session goes, and the router leads to sign-in.
        co_await self->container_.read(authProvider).logout();
    }(self);
}

}  // namespace app
