/*
 * Shows the conversation list with its search field, and the ways to open, create and delete a
 * conversation. State changes from the list provider and edits of the query both lead to render,
 * which picks one of four body views and hands the filtered rows to the list. Leaving the page
 * goes through the callbacks in navigation_, which have defaults and can be replaced. The create
 * and delete flows are coroutines that may outlast the page, so they share the alive_ flag and
 * test it after waiting.
 */
#include "features/im/pages/im_page.h"

#include <QAction>
#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/im/pages/action_menu.h"
#include "features/im/pages/chat_page.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/im/pages/create_menu.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/widgets/conversation_list_glyphs.h"
#include "features/im/widgets/conversation_list_icon.h"
#include "features/im/widgets/conversation_list_view.h"
#include "features/im/widgets/conversation_search_field.h"
#include "features/screens/screens.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/pull_to_refresh.h"

namespace app {

namespace {

constexpr int kTitleBarHeight = 56;
constexpr int kTitleSize = 18;
constexpr int kPaddingH = 16;
constexpr int kToolIconSize = 22;
constexpr int kSearchIconSize = 18;
constexpr int kSearchHeight = 36;
constexpr int kBigIconSize = 64;
constexpr int kSpinnerSize = 32;
// Identifies the delete entry: showContextMenu gives it to the menu and compares the chosen value
// with it.
constexpr auto kDeleteValue = "delete";

QToolButton* toolButton(ConversationListGlyphs::Glyph glyph, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(ConversationListGlyphs::pixmap(glyph, kToolIconSize,
                                                   QColor::fromRgba(AppTheme::kTextPrimary)));
    button->setIconSize(QSize(kToolIconSize, kToolIconSize));
    return button;
}

QLabel* textLabel(const QString& text, int size, QRgb color, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: %1px; color: %2; background: transparent;")
                             .arg(size)
                             .arg(QColor::fromRgba(color).name()));
    return label;
}

}  // namespace

ImPage::ImPage(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("ImPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kSurface));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Title bar.
    auto* bar = new QWidget(this);
    bar->setFixedHeight(kTitleBarHeight);
    auto* barLayout = new QHBoxLayout(bar);
    // The right margin is half the left one, 8 against 16 pixels, as the tool buttons bring
    // padding of their own.
    barLayout->setContentsMargins(kPaddingH, 0, kPaddingH / 2, 0);
    auto* title = new PlainLabel(app::tr(QStringLiteral("im.title")), bar);
    title->setObjectName(QStringLiteral("imTitle"));
    title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600;").arg(kTitleSize));
    barLayout->addWidget(title);
    barLayout->addStretch();
    add_ = toolButton(ConversationListGlyphs::Glyph::plus, QStringLiteral("imAddButton"), bar);
    add_->setToolTip(plainToolTip(QString::fromUtf8(kCreateTooltip)));
    refresh_ = toolButton(ConversationListGlyphs::Glyph::refresh, QStringLiteral("imRefreshButton"), bar);
    barLayout->addWidget(add_);
    barLayout->addWidget(refresh_);
    layout->addWidget(bar);
    connect(add_, &QToolButton::clicked, this, [this] { showCreateMenu(); });
    connect(refresh_, &QToolButton::clicked, this, &ImPage::refresh);

    // Search field.
    auto* searchRow = new ConversationSearchField(
        {.paddingH = kPaddingH, .height = kSearchHeight, .iconSize = kSearchIconSize}, this);
    search_ = searchRow->lineEdit();
    search_->setObjectName(QStringLiteral("imSearchField"));
    layout->addWidget(searchRow);
    // Typing filters the rows already loaded; no request is sent. query_ must be stored before
    // render, which reads it.
    connect(searchRow, &ConversationSearchField::queryChanged, this, [this](const QString& query) {
        query_ = query;
        render();
    });

    // Body.
    body_ = new QStackedWidget(this);
    layout->addWidget(body_, 1);

    loadingView_ = new QWidget(body_);
    {
        auto* l = new QVBoxLayout(loadingView_);
        l->addStretch();
        l->addWidget(new ConversationListIcon(ConversationListIcon::Kind::spinner, kSpinnerSize,
                                              QColor::fromRgba(AppTheme::kPrimary), loadingView_),
                     0, Qt::AlignCenter);
        l->addStretch();
    }
    body_->addWidget(loadingView_);

    // Has no parent yet; buildCentered takes it, and the icon, into the view it returns.
    auto* retry = new QPushButton(app::tr(QStringLiteral("common.retry")));
    retry->setObjectName(QStringLiteral("imRetryButton"));
    connect(retry, &QPushButton::clicked, this, &ImPage::refresh);
    errorView_ = buildCentered(new ConversationListIcon(ConversationListIcon::Kind::error,
                                                        kBigIconSize,
                                                        QColor::fromRgba(AppTheme::kError)),
                               QString(), QString(), retry);
    // Found by the object name buildCentered gives to the main text. A hint label carries no such
    // name, so the lookup cannot pick it by mistake. render writes the error text here.
    errorText_ = errorView_->findChild<QLabel*>(QStringLiteral("centeredText"));
    body_->addWidget(errorView_);

    emptyView_ = buildCentered(
        new ConversationListIcon(ConversationListIcon::Kind::chatBubbleOutline, kBigIconSize,
                                 QColor::fromRgba(AppTheme::kTextDisabled)),
        app::tr(QStringLiteral("im.noConversations")), app::tr(QStringLiteral("im.emptyHint")),
        nullptr);
    body_->addWidget(emptyView_);

    list_ = new ConversationListView(ConversationListView::RowStyle::narrow);
    listPane_ = new PullToRefresh(
        list_, [this] { return notifier().refresh(); }, body_);
    body_->addWidget(listPane_);
    connect(list_, &ConversationListView::conversationTapped, this, &ImPage::openConversation);
    connect(list_, &ConversationListView::conversationContextRequested, this,
            &ImPage::showContextMenu);

    // A direct child of the page and in no layout, so it floats over the body; resizeEvent gives
    // it its position.
    fab_ = new QPushButton(this);
    fab_->setObjectName(QStringLiteral("imCreateFab"));
    fab_->setFixedSize(kFabSize, kFabSize);
    fab_->setCursor(Qt::PointingHandCursor);
    fab_->setIcon(ConversationListGlyphs::pixmap(ConversationListGlyphs::Glyph::plus, 26, Qt::white));
    fab_->setIconSize(QSize(26, 26));
    // A radius of half the fixed size makes the square button round.
    fab_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }"
                                       "QPushButton:hover { background: %3; }")
                            .arg(QColor::fromRgba(AppTheme::kPrimary).name())
                            .arg(kFabSize / 2)
                            .arg(QColor::fromRgba(AppTheme::kPrimaryHover).name()));
    connect(fab_, &QPushButton::clicked, this, [this] { runCreateFlow(); });

    snack_ = new ChatSnackBar(this);

    // Default navigation: pages go on the root navigator.
    navigation_.openChat = [this](const ConversationModel& conversation) {
        if (engine::Router* router = mountedRootRouter())
            router->pushPage(new ChatPage(container_, conversation, false));
    };
    navigation_.createConversation = [this]() -> QCoro::Task<std::optional<ConversationModel>> {
        engine::Router* router = mountedRootRouter();
        // Tested before the page is created, since a page that is never pushed would have no
        // owner.
        if (!router) co_return std::nullopt;
        QWidget* page = screens::newConversationPage(container_);
        const QVariant result = co_await router->pushPage(page);
        // Going back without creating anything yields a value of another type, or none, and counts
        // as cancelled. The exact type test keeps value() from returning a default-built
        // conversation that would look like a real one.
        if (result.metaType() != QMetaType::fromType<ConversationModel>()) co_return std::nullopt;
        co_return result.value<ConversationModel>();
    };
    navigation_.confirmDelete = [](QWidget* context) -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.danger = true;
        const std::optional<bool> answer = co_await showConfirmDialog(
            context, app::tr(QStringLiteral("im.deleteConversation")),
            app::tr(QStringLiteral("im.deleteForMeTip")), app::tr(QStringLiteral("common.delete")),
            options);
        // An unanswered dialog gives an empty optional, which compares unequal to true, so nothing
        // is deleted without a clear yes.
        co_return answer == true;
    };
    navigation_.createMenu = [](QWidget* context) { return CreateMenu::ask(context); };

    // Set up after all body views exist, because render uses them. The old and new states are
    // ignored; render reads the current one itself.
    subscription_ = container_.listen(
        conversationListProvider,
        [this](const ConversationListState&, const ConversationListState&) { render(); });
    // Draws the state the provider already holds, without waiting for a change.
    render();
}

// Coroutines still waiting hold their own copy of the shared pointer, so they can read the flag
// after the page is gone and stop before touching a member.
ImPage::~ImPage() {
    *alive_ = false;
}

// Replaces just the callbacks that are set. The others keep their present function, so none of the
// four becomes empty and the callers need no check.
void ImPage::setNavigation(Navigation navigation) {
    if (navigation.openChat) navigation_.openChat = std::move(navigation.openChat);
    if (navigation.createConversation)
        navigation_.createConversation = std::move(navigation.createConversation);
    if (navigation.confirmDelete) navigation_.confirmDelete = std::move(navigation.confirmDelete);
    if (navigation.createMenu) navigation_.createMenu = std::move(navigation.createMenu);
}

ConversationListNotifier& ImPage::notifier() const {
    return container_.read(conversationListProvider);
}

// Stacks icon, text, optional hint and optional extra widget between two stretches. The view takes
// ownership of icon and extra. The text label is made even for an empty text, because the error
// view fills it later.
QWidget* ImPage::buildCentered(QWidget* icon, const QString& text, const QString& hint,
                               QWidget* extra) {
    auto* view = new QWidget(body_);
    auto* l = new QVBoxLayout(view);
    l->setSpacing(12);
    l->addStretch();
    icon->setParent(view);
    l->addWidget(icon, 0, Qt::AlignCenter);
    auto* label = textLabel(text, 15, AppTheme::kTextBody, view);
    label->setObjectName(QStringLiteral("centeredText"));
    l->addWidget(label);
    if (!hint.isEmpty()) l->addWidget(textLabel(hint, 13, AppTheme::kTextTertiary, view));
    if (extra) {
        extra->setParent(view);
        l->addWidget(extra, 0, Qt::AlignCenter);
    }
    l->addStretch();
    return view;
}

// Keeps the order of the list and matches the query anywhere in the name, with case: "ab" finds
// "Lab" but not "ABC". An empty query keeps everything.
QList<ConversationModel> ImPage::filter(const QList<ConversationModel>& list, const QString& query) {
    if (query.isEmpty()) return list;
    QList<ConversationModel> out;
    for (const ConversationModel& conversation : list) {
        if (conversation.name.contains(query, Qt::CaseSensitive)) out.append(conversation);
    }
    return out;
}

QList<ConversationModel> ImPage::filteredList() const {
    return filter(container_.readState(conversationListProvider).list, query_);
}

// The order of the tests sets the priority. Loading and error take over the body only while there
// are no rows, so a refresh that runs or fails over 3 loaded conversations leaves them visible.
// With no rows, loading wins over an old error, so a retry shows the spinner.
ImPage::Body ImPage::body() const {
    const ConversationListState& state = container_.readState(conversationListProvider);
    if (state.isLoading && state.list.isEmpty()) return Body::loading;
    if (state.error && state.list.isEmpty()) return Body::error;
    // Tests the filtered rows, so a query without a match shows the same view as an account
    // without conversations.
    if (filteredList().isEmpty()) return Body::empty;
    return Body::list;
}

void ImPage::render() {
    // Holds the state for the duration of the call, so the error text stays valid while it is
    // used.
    const auto state = container_.read(conversationListProvider).stateSnapshot();
    switch (body()) {
    case Body::loading:
        body_->setCurrentWidget(loadingView_);
        break;
    case Body::error:
        errorText_->setText(state->error.value_or(QString()));
        body_->setCurrentWidget(errorView_);
        break;
    case Body::empty:
        body_->setCurrentWidget(emptyView_);
        break;
    case Body::list:
        body_->setCurrentWidget(listPane_);
        break;
    }
    // Done for each body, also when the list is hidden, so no outdated rows show up when it
    // becomes visible again.
    list_->setConversations(filteredList());
}

void ImPage::refresh() {
    notifier().refresh();
}

void ImPage::openConversation(const ConversationModel& conversation) {
    // The badge goes at once; the chat screen reports reading to the server itself.
    notifier().clearUnread(conversation.id);
    const ConversationModel opened = conversation;
    navigation_.openChat(opened);
}

void ImPage::showContextMenu(const ConversationModel& conversation, QPoint globalPos) {
    auto* menu = new ActionMenu(this);
    menu->addEntry(QStringLiteral("\U0001F5D1"), app::tr(QStringLiteral("im.deleteConversation")),
                   QString::fromLatin1(kDeleteValue), true);
    // A copy, because the choice comes later and the row behind the reference may have been
    // replaced by then.
    const ConversationModel target = conversation;
    connect(menu, &ActionMenu::chosen, this, [this, target](const QString& value) {
        if (value == QLatin1String(kDeleteValue)) deleteConversation(target);
    });
    menu->popup(globalPos);
}

// Takes the conversation by value, since the coroutine goes on after the caller has returned.
// There are two waits, the question and the request, and the page may go away during either, so
// the flag is tested after both.
QCoro::Task<void> ImPage::deleteConversation(ConversationModel conversation) {
    const std::shared_ptr<bool> alive = alive_;
    const bool confirmed = co_await navigation_.confirmDelete(this);
    if (!*alive || !confirmed) co_return;
    ConversationListNotifier& list = notifier();
    const bool deleted = co_await list.deleteForMe(conversation.id);
    if (!*alive) co_return;
    lastSnack_ = deleted ? app::tr(QStringLiteral("im.conversationDeleted"))
                         : app::tr(QStringLiteral("im.deleteFailedRetry"));
    // The page removes no row itself; it reports the outcome, and the rows follow the provider's
    // state.
    snack_->showText(lastSnack_, deleted ? kDeletedColor : kDeleteFailedColor, kSnackMs);
}

// The path of the button in the title bar. Unlike runCreateFlow it drops the created conversation,
// so no chat is opened afterwards.
QCoro::Task<void> ImPage::showCreateMenu() {
    const std::shared_ptr<bool> alive = alive_;
    const bool chosen = co_await navigation_.createMenu(this);
    if (!*alive || !chosen) co_return;
    // The new group reaches the list through the new-conversation screen itself.
    navigation_.createConversation();
}

// The path of the floating button: create, put into the list, open the chat.
QCoro::Task<void> ImPage::runCreateFlow() {
    const std::shared_ptr<bool> alive = alive_;
    // Fetched before the wait, because notifier() needs the page, which may be gone afterwards.
    // The notifier has to outlive the creation screen.
    ConversationListNotifier& list = notifier();
    const std::optional<ConversationModel> created = co_await navigation_.createConversation();
    if (!created) co_return;
    // Comes before the alive_ test on purpose: the conversation exists and belongs in the list
    // even when this page is gone. Opening the chat needs the page and so comes after it.
    list.upsertConversation(*created);
    if (!*alive) co_return;
    navigation_.openChat(*created);
}

void ImPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (refreshedOnce_) return;
    // Set before the call is queued, so a hide and show in quick succession does not queue a
    // second refresh. Later shows rely on the provider's state, the refresh button or a pull.
    refreshedOnce_ = true;
    // After the first frame, once.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void ImPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Measured from the bottom right corner, so the button must be moved again after each change
    // of size.
    fab_->move(width() - kFabSize - kFabMargin, height() - kFabSize - kFabMargin);
    // Keeps the button above its siblings, which would otherwise cover it where they overlap.
    fab_->raise();
    snack_->place();
}

}  // namespace app
