/*
 * Builds a fixed-width column of header, search row and body, and keeps the body in step with the
 * shared conversation state. A change of that state and a change of the typed query both end in
 * render(), which picks the spinner or the list page and hands the list view the filtered
 * conversations. The panel stores only the query: conversations are read from the container each
 * time, and the selected id is held by the list view. Taps and clicks on the create button go
 * straight out as signals.
 */
#include "features/im/widgets/conversation_list_panel.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/widgets/conversation_list_glyphs.h"
#include "features/im/widgets/conversation_list_icon.h"
#include "features/im/widgets/conversation_list_view.h"
#include "features/im/widgets/conversation_search_field.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kHeaderHeight = 56;
constexpr int kTitleSize = 17;
constexpr int kPaddingH = 12;
constexpr int kIconSize = 20;
constexpr int kSearchIconSize = 16;
constexpr int kSearchHeight = 34;
constexpr int kSpinnerSize = 28;
}  // namespace

ConversationListPanel::ConversationListPanel(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("conversationListPanel"));
    setFixedWidth(kWidth);
    // A plain child widget fills no background by itself; with this flag Qt fills it with the
    // palette's Window colour, which is set just below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kSurface));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* headerLayout = new QHBoxLayout(header);
    // The title starts 12 + 4 = 16 px from the left edge, while the button ends 12 / 2 = 6 px from
    // the right one.
    headerLayout->setContentsMargins(kPaddingH + 4, 0, kPaddingH / 2, 0);
    auto* title = new PlainLabel(app::tr(QStringLiteral("nav.messages")), header);
    title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600;").arg(kTitleSize));
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    add_ = new QToolButton(header);
    add_->setObjectName(QStringLiteral("panelAddButton"));
    add_->setAutoRaise(true);
    add_->setCursor(Qt::PointingHandCursor);
    add_->setIcon(ConversationListGlyphs::pixmap(ConversationListGlyphs::Glyph::plus, kIconSize,
                                                 QColor::fromRgba(AppTheme::kTextPrimary)));
    add_->setIconSize(QSize(kIconSize, kIconSize));
    add_->setToolTip(plainToolTip(app::tr(QStringLiteral("im.newConversation"))));
    add_->setToolTipDuration(-1);
    headerLayout->addWidget(add_);
    layout->addWidget(header);
    connect(add_, &QToolButton::clicked, this, &ConversationListPanel::createRequested);

    auto* searchRow = new ConversationSearchField(
        {.paddingH = kPaddingH, .height = kSearchHeight, .iconSize = kSearchIconSize}, this);
    search_ = searchRow->lineEdit();
    search_->setObjectName(QStringLiteral("panelSearchField"));
    layout->addWidget(searchRow);
    // The query arrives already trimmed, so typing only spaces gives an empty query and the full
    // list.
    connect(searchRow, &ConversationSearchField::queryChanged, this, [this](const QString& query) {
        query_ = query;
        render();
    });

    body_ = new QStackedWidget(this);
    loading_ = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addWidget(new ConversationListIcon(ConversationListIcon::Kind::spinner,
                                                      kSpinnerSize,
                                                      QColor::fromRgba(AppTheme::kPrimary), loading_),
                             0, Qt::AlignCenter);
    body_->addWidget(loading_);
    list_ = new ConversationListView(ConversationListView::RowStyle::wide, body_);
    body_->addWidget(list_);
    // The stretch gives the body the height left over by the header and the search row.
    layout->addWidget(body_, 1);
    connect(list_, &ConversationListView::conversationTapped, this,
            &ConversationListPanel::conversationSelected);

    subscription_ = container_.listen(
        conversationListProvider,
        [this](const ConversationListState&, const ConversationListState&) { render(); });
    // Fills the body from the state as it is now. This has to come after body_, loading_ and list_
    // are created, since render() uses them without a check.
    render();
}

void ConversationListPanel::setSelectedId(qint64 id) {
    // The id is stored by the view apart from its rows, so a search that filters the conversation
    // out does not clear the selection.
    list_->setSelectedId(id);
}

qint64 ConversationListPanel::selectedId() const {
    return list_->selectedId();
}

QList<ConversationModel> ConversationListPanel::filter(const QList<ConversationModel>& list,
                                                       const QString& query) {
    if (query.isEmpty()) return list;
    // Both sides are lowered before comparing, so the query "AN" finds "Hannah". Matches keep
    // their order from the source list.
    const QString needle = query.toLower();
    QList<ConversationModel> out;
    for (const ConversationModel& conversation : list) {
        if (conversation.displayName().toLower().contains(needle)) out.append(conversation);
    }
    return out;
}

QList<ConversationModel> ConversationListPanel::filteredList() const {
    return filter(container_.readState(conversationListProvider).list, query_);
}

bool ConversationListPanel::showsSpinner() const {
    return body_->currentWidget() == loading_;
}

void ConversationListPanel::render() {
    const auto state = container_.read(conversationListProvider).stateSnapshot();
    // The spinner needs both conditions: a reload with conversations already present leaves them
    // on screen. The unfiltered list is tested, so a search without matches shows an empty list
    // page and not the spinner.
    body_->setCurrentWidget(state->isLoading && state->list.isEmpty() ? loading_
                                                                    : static_cast<QWidget*>(list_));
    // The list is updated even behind the spinner, so rows from an earlier state do not linger
    // there.
    list_->setConversations(filteredList());
}

}  // namespace app
