/*
 * Asks how to invite by means of a modal card with two hand-painted row buttons, and hands the
 * answer to a coroutine's caller. A click makes the dialog emit chosen() with a string, show()
 * turns that into an int code for the overlay, and the resumed coroutine turns the code back into
 * the string. The dialog itself knows nothing of the overlay: the signal is its one way out. The
 * first choice gets the focus once the overlay is open, so the card can be worked by keyboard at
 * once.
 */
#include "features/meeting/widgets/invite/invite_choice_dialog.h"

#include <QAbstractButton>
#include <QCoroFuture>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// The overlay finishes with an int, so each choice needs its own code. show() reads any value
// other than these two as no choice made.
constexpr int kResultQrCode = 1;
constexpr int kResultContacts = 2;
constexpr int kTitleSize = 17;
constexpr int kChoiceTitleSize = 15;
constexpr int kSubtitleSize = 12;
constexpr int kChoiceHeight = 64;

enum class Glyph { qrCode, addPerson };

// One choice: an accent-blue glyph, a title and a grey subtitle; the whole row is the button.
class ChoiceButton : public QAbstractButton {
public:
    ChoiceButton(Glyph glyph, QString title, QString subtitle, QWidget* parent)
        : QAbstractButton(parent),
          glyph_(glyph),
          title_(std::move(title)),
          subtitle_(std::move(subtitle)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(kChoiceHeight);
        // The texts are painted by hand and never given to setText(), so assistive tools would
        // find no name without this. It reads title_ because the title parameter has already been
        // moved from.
        setAccessibleName(title_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover and keyboard focus share one highlight. Otherwise nothing is filled and the
        // dialog's white shows through.
        if (underMouse() || hasFocus()) p.fillRect(rect(), QColor(0xF5, 0xF7, 0xFA));
        // Centred vertically: a row of 64 and an icon of 28 leave (64 - 28) / 2 = 18 pixels above
        // and below.
        const QRectF icon(20, (height() - InviteChoiceDialog::kIconSize) / 2.0,
                          InviteChoiceDialog::kIconSize, InviteChoiceDialog::kIconSize);
        paintGlyph(p, icon);
        // A QRectF's right edge is its x plus its width, so both texts start at 20 + 28 + 14 = 62.
        // Their rectangles end 16 pixels before the row's right edge.
        const int left = int(icon.right()) + 14;
        QFont title;
        title.setPixelSize(kChoiceTitleSize);
        title.setWeight(QFont::Medium);
        p.setFont(title);
        p.setPen(QColor::fromRgba(AppTheme::kTextPrimary));
        p.drawText(QRect(left, 10, width() - left - 16, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   title_);
        QFont sub;
        sub.setPixelSize(kSubtitleSize);
        p.setFont(sub);
        p.setPen(QColor::fromRgba(AppTheme::kTextTertiary));
        p.drawText(QRect(left, 34, width() - left - 16, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   subtitle_);
    }
    // paintEvent() picks the background from underMouse(), so entering and leaving each ask for a
    // repaint to keep the highlight in step with the pointer.
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    void paintGlyph(QPainter& p, const QRectF& r) const {
        const QColor accent = QColor::fromRgba(AppTheme::kPrimary);
        // Both glyphs are laid out on a grid of 7 by 7 units, so they scale with the icon; at 28
        // pixels a unit is 4 pixels.
        const qreal u = r.width() / 7.0;
        if (glyph_ == Glyph::qrCode) {
            // Three finder squares and a few modules.
            p.setPen(QPen(accent, u * 0.8));
            p.setBrush(Qt::NoBrush);
            // The pen is 0.8 units wide and centred on the outline, so the 2.2 unit square is
            // inset by 0.4 to keep its stroke inside a 3 unit cell: 0.4 + 2.2 + 0.4 = 3.
            for (QPointF at : {r.topLeft(), QPointF(r.right() - 3 * u, r.top()),
                               QPointF(r.left(), r.bottom() - 3 * u)})
                p.drawRect(QRectF(at + QPointF(u * 0.4, u * 0.4), QSizeF(2.2 * u, 2.2 * u)));
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            for (QPointF m :
                 {QPointF(4.4, 4.4), QPointF(5.8, 5.8), QPointF(4.4, 5.8), QPointF(5.8, 4.4)})
                p.drawRect(QRectF(r.left() + m.x() * u, r.top() + m.y() * u, u, u));
        } else {
            // A head and shoulders with a plus beside them.
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(QRectF(r.left() + 1.2 * u, r.top() + 0.6 * u, 2.6 * u, 2.6 * u));
            // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock, so
            // this fills the upper half of the circle. The circle's box reaches below the icon,
            // but the painted half ends at 3.6 + 2.5 = 6.1 units.
            p.drawPie(QRectF(r.left(), r.top() + 3.6 * u, 5 * u, 5 * u), 0, 180 * 16);
            p.setPen(QPen(accent, u * 0.8, Qt::SolidLine, Qt::RoundCap));
            // Both strokes of the plus are 2.4 units long and cross at (5.6, 3.4) units; move them
            // together.
            p.drawLine(QPointF(r.left() + 5.6 * u, r.top() + 2.2 * u),
                       QPointF(r.left() + 5.6 * u, r.top() + 4.6 * u));
            p.drawLine(QPointF(r.left() + 4.4 * u, r.top() + 3.4 * u),
                       QPointF(r.left() + 6.8 * u, r.top() + 3.4 * u));
        }
    }

    Glyph glyph_;
    QString title_;
    QString subtitle_;
};

}  // namespace

QCoro::Task<std::optional<QString>> InviteChoiceDialog::show(QWidget* context) {
    auto* dialog = new InviteChoiceDialog;
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    // The overlay is the connection's context object, so Qt drops the lambda when the overlay is
    // destroyed and the raw pointer in it is not used after that.
    connect(dialog, &InviteChoiceDialog::chosen, overlay, [o = overlay.data()](const QString& c) {
        o->finish(c == QLatin1String(kQrCode) ? kResultQrCode : kResultContacts);
    });
    overlay->open();
    dialog->qrCode_->setFocus();
    // The future is taken before the coroutine suspends. Past the await only the int is used, so
    // neither the overlay nor the dialog has to be alive by then.
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    if (result == kResultQrCode) co_return QString::fromLatin1(kQrCode);
    if (result == kResultContacts) co_return QString::fromLatin1(kContacts);
    co_return std::nullopt;
}

InviteChoiceDialog::InviteChoiceDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inviteChoiceDialog"));
    // A QWidget subclass paints a style sheet background only with this attribute. The #id
    // selector below keeps the white and the rounding off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#inviteChoiceDialog{background:white;border-radius:%1px;}").arg(kRadius));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 12);
    column->setSpacing(6);
    auto* title = new PlainLabel(app::tr(QStringLiteral("meeting.invite")), this);
    title->setContentsMargins(20, 0, 20, 4);
    title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;color:%2;")
                             .arg(kTitleSize)
                             .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    column->addWidget(title);
    qrCode_ = new ChoiceButton(Glyph::qrCode, QStringLiteral("二维码 / 会议号 / H5入会链接"),
                               QStringLiteral("弹窗展示二维码、会议号和入会链接"), this);
    qrCode_->setObjectName(QStringLiteral("inviteByQrCode"));
    contacts_ = new ChoiceButton(Glyph::addPerson, QStringLiteral("从通讯录选择邀请"),
                                 QStringLiteral("向联系人发送会议邀请卡片"), this);
    contacts_->setObjectName(QStringLiteral("inviteByContacts"));
    connect(qrCode_, &QAbstractButton::clicked, this,
            [this] { emit chosen(QString::fromLatin1(kQrCode)); });
    connect(contacts_, &QAbstractButton::clicked, this,
            [this] { emit chosen(QString::fromLatin1(kContacts)); });
    column->addWidget(qrCode_);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    // The margin insets the one pixel line by 20 on both sides, which lines its left end up with
    // the icons.
    line->setStyleSheet(QStringLiteral("background:%1;margin:0 20px;")
                            .arg(QColor::fromRgba(AppTheme::kDivider).name()));
    column->addWidget(line);
    column->addWidget(contacts_);
    setTabOrder(qrCode_, contacts_);
}

}  // namespace app
