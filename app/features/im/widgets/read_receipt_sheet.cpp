/*
 * Builds a panel that lists who has read a message and who has not, and shows it in a modal
 * overlay. open() creates the sheet, and the constructor does all the work in one pass: title,
 * one-line preview, then a scroll area holding a header and member tiles for each of the two
 * groups. Nothing refreshes the lists afterwards. The height is set last, because it depends on
 * the number of members and on the window of the parent.
 */
#include "features/im/widgets/read_receipt_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

QWidget* sectionHeader(const QString& text, bool isRead, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(16, 10, 16, 4);
    auto* dot = new PlainLabel(QStringLiteral("\u25CF"), w);
    dot->setStyleSheet(isRead ? QStringLiteral("color:#10B981;") : QStringLiteral("color:#C0C4CC;"));
    auto* label = new PlainLabel(text, w);
    label->setStyleSheet(QStringLiteral("color:#666666;font-size:13px;"));
    l->addWidget(dot);
    l->addWidget(label, 1);
    return w;
}

QWidget* memberTile(const ConversationMemberModel& m, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(16, 4, 16, 4);
    const QString name = m.displayName();
    // An empty avatar text is passed on as nullopt, so the widget is told there is no picture
    // instead of getting an empty address.
    auto* avatar = new AvatarWidget(
        name, m.userAvatar.isEmpty() ? std::nullopt : std::optional<QString>(m.userAvatar),
        ReadReceiptSheet::kAvatarSize, AvatarShape::circle, w);
    l->addWidget(avatar);
    // Created without a parent; addLayout() below hands it to the row's layout, which then owns
    // it.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* nameLabel = new PlainLabel(name, w);
    nameLabel->setStyleSheet(QStringLiteral("font-size:14px;color:#1A1A1A;"));
    texts->addWidget(nameLabel);
    if (!m.deptName.isEmpty()) {
        auto* dept = new PlainLabel(m.deptName, w);
        dept->setStyleSheet(QStringLiteral("font-size:12px;color:#999999;"));
        texts->addWidget(dept);
    }
    l->addLayout(texts, 1);
    return w;
}

}  // namespace

ReadReceiptSheet::ReadReceiptSheet(const QString& content,
                                   const QList<ConversationMemberModel>& readers,
                                   const QList<ConversationMemberModel>& unreaders,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("readReceiptSheet"));
    // A QWidget subclass with its own meta-object does not paint a style sheet background without
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The object-name selector keeps the background and the rounded corners from spreading to the
    // child widgets.
    setStyleSheet(QStringLiteral("#readReceiptSheet{background:white;border-radius:12px;}"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 16, 0, 12);
    auto* title = new PlainLabel(app::tr(QStringLiteral("im.readReceipt")), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;"));
    l->addWidget(title);
    auto* preview = new PlainLabel(this);
    preview->setAlignment(Qt::AlignCenter);
    preview->setStyleSheet(QStringLiteral("font-size:13px;color:#999999;padding:0 16px;"));
    // simplified() turns line breaks into spaces, so a multi-line message still gives a one-line
    // preview. The text is cut to 420 - 40 = 380 pixels, which leaves room for the 16 pixels of
    // padding on both sides.
    preview->setText(preview->fontMetrics().elidedText(content.simplified(), Qt::ElideRight,
                                                       kWidth - 40));
    l->addWidget(preview);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    ll->addWidget(sectionHeader(
        app::tr(QStringLiteral("im.readCountLabel"), {int(readers.size())}), true, list));
    for (const auto& m : readers) ll->addWidget(memberTile(m, list));
    ll->addWidget(sectionHeader(
        app::tr(QStringLiteral("im.unreadCountLabel"), {int(unreaders.size())}), false, list));
    for (const auto& m : unreaders) ll->addWidget(memberTile(m, list));
    // Takes up the spare height, so the tiles of a short list stay together at the top instead of
    // being spread out.
    ll->addStretch(1);
    scroll->setWidget(list);
    l->addWidget(scroll, 1);
    const int rows = int(readers.size() + unreaders.size());
    const int wanted = 110 + 2 * 36 + rows * 48;
    // The parent serves here only to find the top-level window to measure; without one the cap is
    // 480.
    QWidget* win = parent ? parent->window() : nullptr;
    const int cap = win ? int(win->height() * kMaxWindowShare) : 480;
    // The wanted height counts 36 for each of the two headers and 48 per member. With 3 readers
    // and 5 others it is 110 + 72 + 384 = 566; in a window 800 high the cap is 560, so the sheet
    // gets 560 and the list scrolls. The 200 is a floor for the cap, not for the sheet: with no
    // members the height is 182.
    setFixedHeight(std::min(wanted, std::max(cap, 200)));
}

void ReadReceiptSheet::open(QWidget* context, const QString& content,
                            const QList<ConversationMemberModel>& readers,
                            const QList<ConversationMemberModel>& unreaders) {
    // |context| is passed as parent so that the constructor can measure its window. The sheet is
    // detached right after, so it goes to the overlay without a parent and is no longer a child of
    // |context|.
    auto* sheet = new ReadReceiptSheet(content, readers, unreaders, context);
    sheet->setParent(nullptr);
    auto* overlay = new ModalOverlay(context, sheet, kWidth, true);
    overlay->open();
}

}  // namespace app
