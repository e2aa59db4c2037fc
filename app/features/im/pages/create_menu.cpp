/*
 * Shows a card with a single option inside a modal overlay and turns the way it ends into a bool.
 * The card only reports the click through createGroupChosen(); ask() wires that signal to the
 * overlay, opens it and suspends until the overlay's result arrives.
 */
#include "features/im/pages/create_menu.h"

#include <QCoroFuture>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "features/im/widgets/conversation_list_glyphs.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
// The overlay result that stands for the option; ask() reads every other number as not chosen.
constexpr int kChosen = 1;
constexpr int kPadding = 20;
constexpr int kTitleSize = 16;
constexpr int kOptionTextSize = 15;
constexpr int kIconSize = 22;
}  // namespace

CreateMenu::CreateMenu(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("createMenu"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding / 2);
    layout->setSpacing(8);
    auto* title = new PlainLabel(QString::fromUtf8(kTitle), this);
    // The mask drops the alpha byte and the padding keeps six hex digits: 0x0033FF becomes 0033ff,
    // where an unpadded 33ff would be read as a different colour or none.
    title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600; color: #%2;")
                             .arg(kTitleSize)
                             .arg(AppTheme::kTextPrimary & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    layout->addWidget(title);
    auto* option = new QPushButton(QString::fromUtf8(kCreateGroupText), this);
    option->setObjectName(QStringLiteral("createGroupOption"));
    option->setIcon(ConversationListGlyphs::pixmap(ConversationListGlyphs::Glyph::groupAdd,
                                                   kIconSize, QColor::fromRgba(AppTheme::kPrimary)));
    option->setIconSize(QSize(kIconSize, kIconSize));
    option->setFlat(true);
    option->setCursor(Qt::PointingHandCursor);
    option->setMinimumHeight(kOptionHeight);
    // A row of the card, not a raised button: the theme's blue would hide the blue icon.
    option->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; font-size: %1px; border: none;"
                       " padding-left: 4px; background: transparent; color: %2; }"
                       "QPushButton:hover, QPushButton:focus { background: #F2F3F5;"
                       " border-radius: 8px; }")
            .arg(kOptionTextSize)
            .arg(AppTheme::color(AppTheme::kTextPrimary).name()));
    layout->addWidget(option);
    // Signal to signal: the button's checked argument is dropped, since createGroupChosen() takes
    // none.
    connect(option, &QPushButton::clicked, this, &CreateMenu::createGroupChosen);
}

// The card paints its own background, leaving the corners outside the rounding untouched so that
// what lies behind shows there.
void CreateMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppTheme::kCard));
    p.drawRoundedRect(QRectF(rect()), AppTheme::kDialogRadius, AppTheme::kDialogRadius);
}

QCoro::Task<bool> CreateMenu::ask(QWidget* context) {
    auto* menu = new CreateMenu;
    auto* overlay = new ModalOverlay(context, menu, kWidth, true);
    // Connected before open(), so no click can come ahead of the handler. With the overlay as
    // context, the connection ends when the overlay is destroyed.
    QObject::connect(menu, &CreateMenu::createGroupChosen, overlay,
                     [overlay] { overlay->finish(kChosen); });
    overlay->open();
    // The future is kept in the coroutine's own frame, and neither the overlay nor the menu is
    // touched once the wait is over.
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    co_return result == kChosen;
}

}  // namespace app
