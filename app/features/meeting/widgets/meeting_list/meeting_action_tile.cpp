/*
 * Builds a tappable tile from child labels and paints the card behind them itself. The look is
 * read twice: the constructor picks inks, badge shape and layout from it once, and paintEvent
 * picks fill and border from it at each repaint. The labels let the mouse through, so presses and
 * releases reach the tile, where tap_ judges them; the keyboard emits the same signal directly.
 */
#include "features/meeting/widgets/meeting_list/meeting_action_tile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kWideTitleSize = 20;
constexpr int kTitleSize = 15;
constexpr int kSubtitleSize = 12;

QString colour(QRgb rgb) {
    return QColor::fromRgba(rgb).name();
}

QLabel* text(const QString& value, int size, bool bold, QRgb ink, QWidget* parent) {
    auto* label = new PlainLabel(value, parent);
    // Each arg fills the lowest marker left, so the order of the calls matters. A bold 15 px label
    // starts "font-size:15px;font-weight:600;color:"; for a plain one the second marker becomes
    // empty.
    label->setStyleSheet(QStringLiteral("font-size:%1px;%2color:%3;background:transparent;")
                             .arg(size)
                             .arg(bold ? QStringLiteral("font-weight:600;") : QString())
                             .arg(colour(ink)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
}  // namespace

MeetingActionTile::MeetingActionTile(Look look, MeetingTabGlyph::Kind icon, const QString& title,
                                     const QString& subtitle, QWidget* parent)
    : QWidget(parent), look_(look), title_(title) {
    setCursor(Qt::PointingHandCursor);
    // Without a focus policy the tile would never get the focus by Tab or click, and keyPressEvent
    // would stay silent.
    setFocusPolicy(Qt::StrongFocus);
    // A plain QWidget has no text for a screen reader to find, so the title is handed over here.
    setAccessibleName(title);
    const bool primary = isPrimary();
    const QRgb titleInk = primary ? 0xFFFFFFFF : AppTheme::kTextPrimary;
    const QRgb subInk = primary ? 0xD9FFFFFF : AppTheme::kTextTertiary;
    const QRgb iconInk = primary ? 0xFFFFFFFF : AppTheme::kPrimary;

    auto* badge = new PlainLabel(this);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    const bool round = look == Look::narrowPrimary || look == Look::narrow;
    const QString badgeFill = primary ? QStringLiteral("rgba(255,255,255,0.2)") : colour(kTint);
    // Half of the 40 px badge is a radius of 20, which makes a full circle; the wide looks get a
    // square with 8 px corners.
    badge->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                             .arg(badgeFill)
                             .arg(round ? kBadgeSize / 2 : 8));
    badge->setPixmap(MeetingTabGlyph::icon(icon, kIconSize, QColor::fromRgba(iconInk))
                         .pixmap(kIconSize, kIconSize));

    QLabel* titleLabel =
        text(title, look == Look::widePrimary ? kWideTitleSize : kTitleSize, true, titleInk, this);
    QLabel* subLabel = text(subtitle, kSubtitleSize, false, subInk, this);

    if (round) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(12, 14, 12, 14);
        l->setSpacing(6);
        l->addWidget(badge, 0, Qt::AlignHCenter);
        l->addWidget(titleLabel, 0, Qt::AlignHCenter);
        l->addWidget(subLabel, 0, Qt::AlignHCenter);
    } else {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(20, 18, 20, 18);
        l->setSpacing(6);
        l->addWidget(badge, 0, Qt::AlignLeft);
        // The stretch takes up spare height, which keeps the badge at the top and the texts at the
        // bottom.
        l->addStretch(1);
        l->addWidget(titleLabel);
        l->addWidget(subLabel);
    }
}

void MeetingActionTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so a half-pixel inset puts the border on whole pixels and
    // inside the widget: a 100 by 80 tile is drawn from 0.5, 0.5 to 99.5, 79.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (look_) {
    // The braces are needed: without them the later case labels would jump past the initialisation
    // of the gradient, which does not compile.
    case Look::widePrimary: {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor::fromRgba(kGradientStart));
        g.setColorAt(1, QColor::fromRgba(kGradientEnd));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        break;
    }
    case Look::narrowPrimary:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppTheme::kPrimary));
        break;
    case Look::narrow:
        p.setPen(QPen(QColor::fromRgba(AppTheme::kDivider), 1));
        p.setBrush(QColor::fromRgba(kNarrowFill));
        break;
    case Look::wideSmall:
        p.setPen(QPen(QColor::fromRgba(AppTheme::kDivider), 1));
        p.setBrush(Qt::white);
        break;
    }
    p.drawRoundedRect(r, kRadius, kRadius);
    if (hasFocus()) {
        // The ring lies on the fill, so it is white on the primary looks, where the accent colour
        // would not stand out. Inset and radius both shrink by 3 (12 to 9), which keeps its
        // corners parallel to the card's.
        p.setPen(QPen(QColor::fromRgba(isPrimary() ? 0xFFFFFFFF : AppTheme::kPrimary), 1.5,
                      Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), kRadius - 3, kRadius - 3);
    }
}

void MeetingActionTile::mousePressEvent(QMouseEvent* event) {
    tap_.press(*event);
    QWidget::mousePressEvent(event);
}

void MeetingActionTile::mouseReleaseEvent(QMouseEvent* event) {
    // Uses the press that mousePressEvent gave to the same tap_, together with the tile's own
    // area.
    if (tap_.release(*event, rect())) emit tapped();
}

void MeetingActionTile::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit tapped();
        return;
    default:
        // The base class ignores keys it has no use for, so they can go on to the parent widget.
        QWidget::keyPressEvent(event);
    }
}

}  // namespace app
