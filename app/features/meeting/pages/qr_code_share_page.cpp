/*
 * Shows a card for sharing a meeting, with its QR code, code, time and join link, and buttons that
 * copy these or an invitation text. The static show puts the card in a modal overlay and suspends
 * its caller until the overlay has a result. The join link decides much of the card: without a
 * server host there is none, and the link's box, the QR code and two of the buttons change
 * accordingly. Copying goes through the clipboard and is confirmed by one reused notice. The
 * notice after an invitation also offers the way to the messages, which announces itself, closes
 * the card and then pops the root navigator's pages.
 */
#include "features/meeting/pages/qr_code_share_page.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroFuture>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/storage/server_config.h"
#include "core/theme/app_theme.h"
#include "features/meeting/widgets/invite/meeting_share_notice.h"
#include "features/meeting/widgets/invite/qr_code_view.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kTitleSize = 17;
constexpr int kMeetingTitleSize = 16;
constexpr int kInfoSize = 13;

// QColor::name gives "#rrggbb" and drops the alpha, so 0xFF2F6BFF becomes "#2f6bff" and a
// translucent colour would come out opaque.
QString rgb(QRgb color) {
    return QColor::fromRgba(color).name();
}

// A prominent button is filled, the other kind outlined. Each style brings its own disabled rule,
// because both kinds can be switched off when there is no join link.
QPushButton* actionButton(const QString& text, QStyle::StandardPixmap icon, bool prominent,
                          QWidget* parent) {
    auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        prominent
            ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;"
                             "padding:10px;font-size:14px;}"
                             "QPushButton:disabled{background:%2;}")
                  .arg(rgb(AppTheme::kPrimary), rgb(AppTheme::kPrimaryDisabled))
            : QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;"
                             "border-radius:8px;padding:10px;font-size:14px;}"
                             "QPushButton:disabled{color:%3;}")
                  .arg(rgb(AppTheme::kTextPrimary), rgb(AppTheme::kDivider),
                       rgb(AppTheme::kTextTertiary)));
    return button;
}

// Word wrap lets a long meeting title take more lines instead of being cut off at the card's
// width.
QLabel* centred(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

// The caller resumes once the overlay's result is in, however the card was closed. The meeting is
// taken by value and moved into the page, so the caller's record may change or go while the card
// is open.
QCoro::Task<void> QrCodeSharePage::show(QWidget* context, MeetingModel meeting,
                                        std::function<void()> beforeMessages) {
    auto* page = new QrCodeSharePage(std::move(meeting), ServerConfig::instance());
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, page, kWidth, true);
    // The overlay is the connection's context object, so Qt drops the connection when the overlay
    // is destroyed and the raw pointer in the lambda is not used after that.
    connect(page, &QrCodeSharePage::closed, overlay, [o = overlay.data()] { o->finish(0); });
    // An empty std::function would throw when called, so it is not connected at all. A connected
    // one runs inside the emit of goingToMessages, that is, before any page is popped; a caller
    // that has to rescue something from those pages does it there.
    if (beforeMessages)
        connect(page, &QrCodeSharePage::goingToMessages, page, std::move(beforeMessages));
    overlay->open();
    page->copyCodeButton()->setFocus();
    QFuture<int> finished = overlay->result();
    co_await finished;
}

// The parameter has been moved from by the time the body runs, so everything below reads meeting_.
// The contents are laid out once; a meeting changed later does not reach an open card.
QrCodeSharePage::QrCodeSharePage(MeetingModel meeting, const ServerConfig& config, QWidget* parent)
    : QWidget(parent), meeting_(std::move(meeting)), config_(config) {
    setObjectName(QStringLiteral("qrCodeSharePage"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The id
    // selector below keeps the background and the radius off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#qrCodeSharePage{background:white;border-radius:%1px;}").arg(kRadius));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 12);
    outer->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    auto* title = new PlainLabel(app::tr(QStringLiteral("meeting.shareTitle")), this);
    title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;color:%2;")
                             .arg(kTitleSize)
                             .arg(rgb(AppTheme::kTextPrimary)));
    header->addWidget(title, 1);
    auto* close = new CloseButton(14, this);
    close->setObjectName(QStringLiteral("shareClose"));
    close->setToolTip(plainToolTip(app::tr(QStringLiteral("common.close"))));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &CloseButton::clicked, this, &QrCodeSharePage::closed);
    close_ = close;
    header->addWidget(close);
    outer->addLayout(header);

    // The body scrolls when the window is too low for it.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so its labels wrap to it and scrolling stays
    // vertical.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("shareBody"));
    body->setStyleSheet(QStringLiteral("#shareBody{background:white;}"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 4);
    column->setSpacing(8);

    // This one value fills the QR code and the link label and enables the buttons. The click
    // handlers ask joinLink again instead of holding on to it.
    const std::optional<QString> link = joinLink();
    qr_ = new QrCodeView(body);
    if (link) qr_->setText(*link);
    column->addWidget(qr_, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    const QString infoStyle =
        QStringLiteral("font-size:%1px;color:%2;").arg(kInfoSize).arg(rgb(AppTheme::kTextBody));
    column->addWidget(centred(meeting_.title,
                              QStringLiteral("font-size:%1px;font-weight:600;color:%2;")
                                  .arg(kMeetingTitleSize)
                                  .arg(rgb(AppTheme::kTextPrimary)),
                              body));
    column->addWidget(
        centred(app::tr(QStringLiteral("meeting.codeColon"), {meeting_.code}), infoStyle, body));
    time_ = centred(timeRange(), infoStyle, body);
    column->addWidget(time_);
    passwordNotice_ =
        centred(app::tr(QStringLiteral("meeting.passwordRequired")),
                QStringLiteral("font-size:%1px;color:%2;").arg(kInfoSize).arg(rgb(kWarning)), body);
    // The flag is a number, and only exactly 1 shows the notice. A hidden widget takes no room in
    // the layout.
    passwordNotice_->setVisible(meeting_.hasPassword == 1);
    column->addWidget(passwordNotice_);

    // The family name is put in quotes in the style below, since such names may contain spaces.
    const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    link_ = new PlainLabel(link.value_or(app::tr(QStringLiteral("meeting.noServerAddress"))), body);
    link_->setObjectName(QStringLiteral("joinLink"));
    link_->setWordWrap(true);
    link_->setAlignment(Qt::AlignCenter);
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without a link the label holds a message, so it takes the warning colour and the normal font
    // instead of the fixed-width one.
    link_->setStyleSheet(
        link ? QStringLiteral("#joinLink{background:%1;color:%2;border-radius:8px;padding:10px;"
                              "font-family:'%3';font-size:12px;}")
                   .arg(rgb(kLinkBox), rgb(AppTheme::kPrimary), mono)
             : QStringLiteral("#joinLink{background:%1;color:%2;border-radius:8px;padding:10px;"
                              "font-size:12px;}")
                   .arg(rgb(kLinkBox), rgb(kWarning)));
    column->addWidget(link_);
    column->addSpacing(4);

    copyCode_ = actionButton(app::tr(QStringLiteral("meeting.copyCode")),
                             QStyle::SP_FileDialogDetailedView, false, body);
    copyLink_ = actionButton(app::tr(QStringLiteral("meeting.copyJoinLink")),
                             QStyle::SP_DriveNetIcon, false, body);
    share_ = actionButton(app::tr(QStringLiteral("meeting.shareToIM")), QStyle::SP_ArrowForward,
                          true, body);
    // Both buttons need the link. The code can still be copied without it, so copyCode_ stays
    // enabled and is a sound target for the focus that show sets.
    copyLink_->setEnabled(link.has_value());
    share_->setEnabled(link.has_value());
    connect(copyCode_, &QPushButton::clicked, this, [this] { copyToClipboard(meeting_.code); });
    connect(copyLink_, &QPushButton::clicked, this, [this] {
        if (const auto l = joinLink()) copyToClipboard(*l);
    });
    connect(share_, &QPushButton::clicked, this, &QrCodeSharePage::shareToIM);
    column->addWidget(copyCode_);
    column->addWidget(copyLink_);
    column->addWidget(share_);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    setTabOrder(copyCode_, copyLink_);
    setTabOrder(copyLink_, share_);
    // Both are kept for sizeHint, which measures them directly.
    header_ = header;
    body_ = body;
}

// The height is that of the unscrolled contents, because a QScrollArea caps its own hint and would
// make the card scroll even in a tall window. With margins of 12 and a spacing of 4, a header of
// 30 and a body of 500 give 12 + 30 + 4 + 500 + 12 = 558.
QSize QrCodeSharePage::sizeHint() const {
    const QMargins m = layout()->contentsMargins();
    return {kWidth, m.top() + header_->sizeHint().height() + layout()->spacing() +
                        body_->sizeHint().height() + m.bottom()};
}

// The time is converted to the viewer's own zone first, which can also move the date. Month and
// day are not padded but the clock is, so 5 March, five past nine, reads "3/5 09:05". The year is
// left out.
QString QrCodeSharePage::fmt(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return QStringLiteral("%1/%2 %3")
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(local.time().toString(QStringLiteral("HH:mm")));
}

// The end repeats its date even on the same day, as in "3/5 09:05 - 3/5 10:00". A meeting without
// an end shows just its start.
QString QrCodeSharePage::timeRange() const {
    QString range = fmt(meeting_.startAt);
    if (meeting_.endAt) range += QStringLiteral(" - ") + fmt(*meeting_.endAt);
    return range;
}

std::optional<QString> QrCodeSharePage::joinLink() const {
    // An empty host would make a link that leads nowhere; say so instead of showing one.
    if (config_.host().isEmpty()) return std::nullopt;
    return config_.h5JoinUrl(meeting_.code);
}

// Empty exactly when joinLink is, so an invitation is never composed without its link.
std::optional<QString> QrCodeSharePage::inviteText() const {
    const std::optional<QString> link = joinLink();
    if (!link) return std::nullopt;
    return app::tr(QStringLiteral("meeting.inviteText"),
                   {meeting_.title, meeting_.code, timeRange(), *link});
}

// The notice repeats the copied text, so the user sees what is now on the clipboard.
void QrCodeSharePage::copyToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    say(app::tr(QStringLiteral("meeting.copied"), {text}), kCopiedDuration);
}

// Nothing is sent from here: the invitation goes to the clipboard, and the notice offers to go to
// the messages, where the user can paste it.
void QrCodeSharePage::shareToIM() {
    const std::optional<QString> text = inviteText();
    if (!text) {
        say(app::tr(QStringLiteral("meeting.noServerAddress")), kCopiedDuration);
        return;
    }
    QGuiApplication::clipboard()->setText(*text);
    say(app::tr(QStringLiteral("meeting.inviteCopied")), kInviteCopiedDuration,
        app::tr(QStringLiteral("meeting.goMessages")), [this] {
            // A handler of goingToMessages may delete this page while the signal is being emitted.
            // The guard lives on the stack, so it can still be checked afterwards, and nothing
            // more is emitted from a page that is gone.
            QPointer<QrCodeSharePage> self(this);
            emit goingToMessages();
            if (!self) return;
            emit closed();
            // Back to the main window: everything above the root navigator's first page goes.
            if (engine::Router* router = mountedRootRouter())
                while (router->canPop()) router->pop();
        });
}

// The notice is made on first use and then reused, so its host is fixed by the parent the page has
// at that moment. Without an action, the defaults for the last two arguments apply.
void QrCodeSharePage::say(const QString& text, std::chrono::milliseconds duration,
                          const QString& action, std::function<void()> run) {
    if (!notice_) {
        // Over the overlay when the page is one's card, so that the action takes clicks.
        QWidget* host = parentWidget() ? parentWidget() : this;
        notice_ = new MeetingShareNotice(host);
    }
    notice_->showText(text, int(duration.count()), action, std::move(run));
}

}  // namespace app
