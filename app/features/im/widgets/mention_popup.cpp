/*
 * Shows the filtered mention candidates as a scrolling column of tiles, or a notice when the
 * filter leaves none. Both setters store their input and call rebuild, which refilters into shown_
 * and recreates the tiles, so tiles_ and shown_ run in parallel and index_ refers to both. Arrow
 * steps and hovering move index_ without a rebuild, and a tap on a tile leaves the popup as the
 * chosen signal.
 */
#include "features/im/widgets/mention_popup.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/i18n/i18n.h"
#include "features/im/widgets/mention_member_tile.h"
#include "features/im/widgets/mention_rules.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kNoticeHeight = 64;
// Equals the 1 px border in the style sheet: it is the side margin that keeps rows off the border,
// and it is counted twice in the popup's height.
constexpr int kBorder = 1;
}  // namespace

MentionPopup::MentionPopup(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("mentionPopup"));
    setFixedWidth(kWidth);
    // The id selector confines the border and rounding to the popup's own frame; a bare
    // declaration would cascade to the child widgets.
    setStyleSheet(QStringLiteral("#mentionPopup{background:white;border:1px solid #E5E6EB;"
                                 "border-radius:8px;}"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    setGraphicsEffect(shadow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorder, 4, kBorder, 4);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new QWidget(scroll_);
    rows_->setStyleSheet(QStringLiteral("background:white;"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll_->setWidget(rows_);
    layout->addWidget(scroll_);
    notice_ = new PlainLabel(this);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setStyleSheet(QStringLiteral("color:#999999;font-size:13px;"));
    notice_->setFixedHeight(kNoticeHeight);
    layout->addWidget(notice_);
}

void MentionPopup::setCandidates(const QList<ConversationMemberModel>& candidates, bool noMembers) {
    candidates_ = candidates;
    noMembers_ = noMembers;
    rebuild();
}

void MentionPopup::setQuery(const QString& query, int index) {
    query_ = query;
    index_ = index;
    rebuild();
}

bool MentionPopup::moveHighlight(int step) {
    if (shown_.isEmpty()) return false;
    // Clamping means no wrap-around: at row 0 a step of -1 stays at 0, and the call still returns
    // true.
    index_ = std::clamp(index_ + step, 0, int(shown_.size()) - 1);
    showHighlight();
    return true;
}

std::optional<ConversationMemberModel> MentionPopup::highlighted() const {
    // setQuery stores its index unchecked, so the range is tested here before shown_ is read.
    if (index_ < 0 || index_ >= shown_.size()) return std::nullopt;
    return shown_[index_];
}

void MentionPopup::showHighlight() {
    for (int k = 0; k < tiles_.size(); ++k) tiles_[k]->setSelected(k == index_);
    if (index_ >= 0 && index_ < tiles_.size()) scroll_->ensureWidgetVisible(tiles_[index_], 0, 0);
}

QString MentionPopup::notice() const { return shown_.isEmpty() ? notice_->text() : QString(); }

// Deleting a tile also removes it from rowsLayout_ and drops its connections, which is why the
// index captured by a hover handler stays valid for as long as that handler exists.
void MentionPopup::rebuild() {
    qDeleteAll(tiles_);
    tiles_.clear();
    shown_ = mention::filter(candidates_, query_);
    for (int i = 0; i < shown_.size(); ++i) {
        auto* tile = new MentionMemberTile(shown_[i], rows_);
        tile->setSelected(i == index_);
        rowsLayout_->addWidget(tile);
        tiles_.append(tile);
        // Updates the tiles without showHighlight, since scrolling a row into view would move the
        // list under the pointer.
        connect(tile, &MentionMemberTile::hovered, this, [this, i] {
            if (index_ == i) return;
            index_ = i;
            for (int k = 0; k < tiles_.size(); ++k) tiles_[k]->setSelected(k == i);
        });
        const ConversationMemberModel member = shown_[i];
        connect(tile, &MentionMemberTile::tapped, this, [this, member] { emit chosen(member); });
    }
    const bool empty = shown_.isEmpty();
    scroll_->setVisible(!empty);
    notice_->setVisible(empty);
    notice_->setText(empty ? QStringLiteral("\u2298  ") +
                                 app::tr(noMembers_ ? QStringLiteral("im.mentionEmpty")
                                                    : QStringLiteral("im.mentionNoMatch"))
                           : QString());
    // The 8 is the layout's 4 px margins above and below. Three rows give 132 + 8 + 2 = 142; six
    // give 274, are capped at 240, and scroll.
    const int content = empty ? kNoticeHeight : int(shown_.size()) * MentionMemberTile::kHeight;
    setFixedHeight(std::min(kMaxHeight, content + 8 + 2 * kBorder));
}

}  // namespace app
