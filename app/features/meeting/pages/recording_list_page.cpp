/*
 * Shows meeting recordings from the server, a card for each, and turns clicks, pulls and scrolling
 * into reloads, further pages, sharing and playing. The constructor builds a loading, an error, an
 * empty and a list view once; afterwards render() picks among them from paging_, which holds the
 * state. A fetch follows one path: tell paging_ it begins, render, await the server, check that
 * the page still exists, hand the reply to paging_ and render again. rows_ is filled separately
 * from paging_.items, so a fetch that changes one has to change the other.
 */
#include "features/meeting/pages/recording_list_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/network/failure_message.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/pages/recording_list_rows.h"
#include "features/meeting/pages/recording_player_page.h"
#include "features/meeting/services/recording_api.h"
#include "features/meeting/widgets/recordings/recording_card.h"
#include "features/meeting/widgets/recordings/recording_share_dialog.h"
#include "features/profile/pages/page_back.h"
#include "features/profile/widgets/sheet_page_stack.h"
#include "shared/widgets/back_button.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/pull_to_refresh.h"

namespace app {

namespace {

constexpr int kPagePadding = 16;
constexpr int kEmptyIconSize = 56;
constexpr int kSpinnerSize = 28;
constexpr int kFooterSpinnerSize = 18;
// The count of chosen users and groups goes between prefix and suffix: two users and one group
// give "已向 3 个目标发送分享".
const auto kSharedPrefix = QStringLiteral("已向 ");
const auto kSharedSuffix = QStringLiteral(" 个目标发送分享");
const auto kShareFailedPrefix = QStringLiteral("分享失败: ");

// Gives the #rrggbb form for a style sheet and drops the alpha, so 0xFFF5F7FA becomes #f5f7fa and
// a translucent colour would come out opaque.
QString rgb(QRgb color) {
    return QColor::fromRgba(color).name();
}

QScrollArea* scrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// The name serves as both object name and selector, so the background applies to this widget and
// does not cascade to the cards or labels inside it.
QWidget* pageColour(QWidget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    widget->setStyleSheet(QStringLiteral("#%1{background:%2;}")
                              .arg(QLatin1String(name), rgb(AppTheme::kPageBackground)));
    return widget;
}

}  // namespace

// The container is kept by reference and read at each fetch, so it has to outlive the page. |mine|
// picks the title, the empty text and the list asked for, and stays fixed.
RecordingListPage::RecordingListPage(engine::ProviderContainer& container, bool mine,
                                     QWidget* parent)
    : QWidget(parent), container_(container), mine_(mine) {
    setObjectName(QStringLiteral("RecordingListPage"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#RecordingListPage{background:%1;}").arg(rgb(AppTheme::kPageBackground)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("recordingHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#recordingHeader{background:white;}"));
    header->setFixedHeight(AppTheme::kTopBarHeight);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(4, 0, 12, 0);
    QToolButton* back = back_ = makeBackButton(header);
    connect(back, &QToolButton::clicked, this, &RecordingListPage::close);
    hl->addWidget(back);
    auto* title = new PlainLabel(
        app::tr(mine ? QStringLiteral("record.myTitle") : QStringLiteral("meeting.record")),
        header);
    title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;color:%2;")
                             .arg(AppTheme::kTopBarTitleSize)
                             .arg(rgb(AppTheme::kTextPrimary)));
    hl->addWidget(title, 1);
    refresh_ = new QToolButton(header);
    refresh_->setObjectName(QStringLiteral("recordingRefresh"));
    refresh_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refresh_->setAutoRaise(true);
    connect(refresh_, &QToolButton::clicked, this, [this] { refresh(); });
    hl->addWidget(refresh_);
    layout->addWidget(header);

    body_ = new QStackedWidget(this);
    loadingView_ = new QWidget(body_);
    auto* ll = new QVBoxLayout(loadingView_);
    ll->addWidget(
        new BusySpinner(kSpinnerSize, QColor::fromRgba(AppTheme::kPrimary), 16, 12, loadingView_),
        0, Qt::AlignCenter);

    errorView_ = new QWidget(body_);
    auto* el = new QVBoxLayout(errorView_);
    el->addStretch(1);
    auto* errorIcon = new PlainLabel(errorView_);
    errorIcon->setPixmap(style()
                             ->standardIcon(QStyle::SP_MessageBoxCritical)
                             .pixmap(kErrorIconSize, kErrorIconSize));
    el->addWidget(errorIcon, 0, Qt::AlignHCenter);
    errorText_ = new PlainLabel(errorView_);
    errorText_->setObjectName(QStringLiteral("recordingError"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setStyleSheet(
        QStringLiteral("color:%1;font-size:14px;").arg(rgb(AppTheme::kTextBody)));
    el->addWidget(errorText_);
    retry_ = new QPushButton(app::tr(QStringLiteral("common.retry")), errorView_);
    retry_->setObjectName(QStringLiteral("recordingRetry"));
    connect(retry_, &QPushButton::clicked, this, [this] { refresh(); });
    el->addWidget(retry_, 0, Qt::AlignHCenter);
    el->addStretch(1);

    emptyView_ = scrollArea(body_);
    auto* emptyContent = pageColour(new QWidget, "recordingEmpty");
    auto* eml = new QVBoxLayout(emptyContent);
    eml->addStretch(1);
    auto* emptyIcon = new PlainLabel(emptyContent);
    emptyIcon->setPixmap(
        style()->standardIcon(QStyle::SP_DirIcon).pixmap(kEmptyIconSize, kEmptyIconSize));
    eml->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyText_ = new PlainLabel(
        app::tr(mine ? QStringLiteral("record.emptyMine") : QStringLiteral("record.empty")),
        emptyContent);
    emptyText_->setStyleSheet(
        QStringLiteral("color:%1;font-size:14px;").arg(rgb(AppTheme::kTextTertiary)));
    eml->addWidget(emptyText_, 0, Qt::AlignHCenter);
    eml->addStretch(1);
    emptyView_->setWidget(emptyContent);

    list_ = scrollArea(body_);
    list_->setObjectName(QStringLiteral("recordingList"));
    auto* listContent = pageColour(new QWidget, "recordingListContent");
    auto* centre = new QHBoxLayout(listContent);
    centre->setContentsMargins(0, 0, 0, 0);
    // A wide window keeps the cards at a readable width, centred.
    auto* columnHost = new QWidget(listContent);
    columnHost->setMaximumWidth(kMaxListWidth);
    centre->addWidget(columnHost, 1);
    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kListBottomSpace);
    column->setSpacing(kCardSpacing);
    rows_ = new RecordingListRows(
        kCardSpacing,
        [this](RecordingCard* card) {
            // A copy, because both handlers run long after this call. Wiring is done per built
            // card, since rows_ makes cards late and discards them when a refresh brings a new
            // list.
            const RecordingModel r = card->recording();
            connect(card, &RecordingCard::playRequested, this, [this, r] { gotoPlayer(r); });
            connect(card, &RecordingCard::shareRequested, this, [this, r] { shareRecording(r); });
        },
        columnHost);
    column->addWidget(rows_);
    footer_ = new QWidget(columnHost);
    auto* fl = new QHBoxLayout(footer_);
    fl->setContentsMargins(0, 4, 0, 4);
    footerSpinner_ =
        new BusySpinner(kFooterSpinnerSize, QColor::fromRgba(AppTheme::kPrimary), 16, 12, footer_);
    fl->addWidget(footerSpinner_, 0, Qt::AlignCenter);
    footerText_ = new PlainLabel(app::tr(QStringLiteral("record.noMore")), footer_);
    footerText_->setStyleSheet(
        QStringLiteral("color:%1;font-size:12px;").arg(rgb(AppTheme::kTextTertiary)));
    fl->addWidget(footerText_, 0, Qt::AlignCenter);
    column->addWidget(footer_);
    column->addStretch(1);
    list_->setWidget(listContent);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &RecordingListPage::onScroll);

    // The empty text and the list sit in pull-to-refresh frames; the error view does not.
    const auto pulled = [this] { return refresh(); };
    // The pull frames, not the scroll areas inside them, become pages of the stack, so render()
    // has to name emptyPull_ and listPull_ when it switches.
    emptyPull_ = new PullToRefresh(emptyView_, pulled, body_);
    listPull_ = new PullToRefresh(list_, pulled, body_);
    body_->addWidget(loadingView_);
    body_->addWidget(errorView_);
    body_->addWidget(emptyPull_);
    body_->addWidget(listPull_);
    layout->addWidget(body_, 1);
    snack_ = new ChatSnackBar(this);

    bindEscapeToBack(this, [this] { close(); });
    // The first load starts right after the first frame: until it answers, nothing is known, so
    // the spinner shows rather than the empty text.
    paging_.loading = true;
    render();
    // With the page as context object the call is dropped if the page is gone by then.
    // beginRefresh() keeps loading set because the list is empty, so the spinner stays up without
    // a break.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

RecordingListPage::~RecordingListPage() = default;

QList<RecordingCard*> RecordingListPage::cards() const {
    return rows_->builtCards();
}

QString RecordingListPage::bodyState() const {
    switch (paging_.body()) {
        case RecordingListPaging::Body::Loading:
            return QStringLiteral("loading");
        case RecordingListPaging::Body::Error:
            return QStringLiteral("error");
        case RecordingListPaging::Body::Empty:
            return QStringLiteral("empty");
        case RecordingListPaging::Body::List:
            break;
    }
    return QStringLiteral("list");
}

// An empty function brings back the default way, since gotoPlayer() tests for it. The opener gets
// a page without a parent and has to take it over.
void RecordingListPage::setPageOpener(std::function<void(QWidget*)> open) {
    openPage_ = std::move(open);
}

// Asks for page 1 and swaps the whole list when it arrives. Calls may overlap: nothing is
// cancelled, so each good reply replaces the list in turn and the last to arrive stays.
QCoro::Task<void> RecordingListPage::refresh() {
    paging_.beginRefresh();
    render();
    QPointer<RecordingListPage> self(this);
    std::optional<RecordingPage> received;
    QString failure;
    try {
        received = co_await container_.read(recordingApiProvider).listRecordings(mine_, 1);
    } catch (...) {
        failure =
            FailureMessage::shown(std::current_exception(), QStringLiteral("[Recordings] list"));
    }
    if (!self) co_return;
    if (received) {
        paging_.refreshSucceeded(std::move(received->items), received->total);
        // Done before render(), so a list coming into view for the first time already holds its
        // new rows and its show event gets their cards built.
        rebuildCards();
    } else {
        paging_.refreshFailed(app::tr(QStringLiteral("record.loadFailed"), {failure}));
    }
    render();
}

// Expects wantsMore() to have been checked: this marks a request as running but does not look for
// one. The generation is read before the wait: if it is 3 now and a refresh makes it 4, paging_
// turns this reply away.
QCoro::Task<void> RecordingListPage::loadMore() {
    const int generation = paging_.generation;
    const int page = paging_.beginLoadMore();
    render();
    QPointer<RecordingListPage> self(this);
    std::optional<RecordingPage> received;
    try {
        received = co_await container_.read(recordingApiProvider).listRecordings(mine_, page);
    } catch (...) {
        // Silent: the next qualifying scroll asks again.
    }
    if (!self) co_return;
    if (received) {
        // Taken before the move below gives the items away. rows_ gets these only if paging_
        // accepted them, or the column would show recordings that paging_.items lacks.
        const QList<RecordingModel> added = received->items;
        if (paging_.loadMoreSucceeded(generation, std::move(received->items), received->total))
            rows_->appendRecordings(added);
    } else {
        paging_.loadMoreFailed(generation);
    }
    render();
}

// The recording comes by value because the coroutine outlives the call and needs its id after the
// dialog has closed.
QCoro::Task<void> RecordingListPage::shareRecording(RecordingModel recording) {
    QPointer<RecordingListPage> self(this);
    const std::optional<RecordingShareResult> result =
        co_await RecordingShareDialog::show(this, container_);
    // No result or an empty one ends here without a notice. The page is checked after the dialog
    // and again after the request, as it can go away during either.
    if (!self || !result || result->isEmpty()) co_return;
    try {
        co_await container_.read(recordingApiProvider)
            .createShare(recording.id, result->message, result->groupIds, result->userIds);
        if (!self) co_return;
        notify(kSharedPrefix + QString::number(result->userIds.size() + result->groupIds.size()) +
                   kSharedSuffix,
               AppTheme::kSuccess);
    } catch (...) {
        // Made inside the handler, where current_exception() still yields the error, and before
        // the page check, so the failure is turned into text even when the page is gone.
        const QString text =
            FailureMessage::shown(std::current_exception(), QStringLiteral("[Recordings] share"));
        if (self) notify(kShareFailedPrefix + text, AppTheme::kError);
    }
}

// Looks for a way to open the player in order: the set opener, the nearest SheetPageStack above
// this page, the root router. The new page has no parent, so each way hands it on, and with none
// of them it is deleted here.
void RecordingListPage::gotoPlayer(const RecordingModel& recording) {
    auto* page = new RecordingPlayerPage(container_, recording.id);
    if (openPage_) {
        openPage_(page);
        return;
    }
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<SheetPageStack*>(w)) {
            stack->push(page);
            return;
        }
    }
    if (engine::Router* router = mountedRootRouter()) {
        router->pushPage(page, engine::Transition::fade());
        return;
    }
    delete page;
}

// Cards come first, since rows scrolled into view are blank until built. The body check keeps a
// hidden list out: after a failed first load hasMore is still true, and a scroll bar at 0 of 0
// would count as near the end.
void RecordingListPage::onScroll() {
    rows_->buildVisibleRows();
    const QScrollBar* bar = list_->verticalScrollBar();
    if (paging_.body() == RecordingListPaging::Body::List &&
        paging_.wantsMore(bar->value(), bar->maximum()))
        loadMore();
}

void RecordingListPage::render() {
    switch (paging_.body()) {
        case RecordingListPaging::Body::Loading:
            body_->setCurrentWidget(loadingView_);
            break;
        case RecordingListPaging::Body::Error:
            errorText_->setText(paging_.error.value_or(QString()));
            body_->setCurrentWidget(errorView_);
            break;
        case RecordingListPaging::Body::Empty:
            body_->setCurrentWidget(emptyPull_);
            break;
        case RecordingListPaging::Body::List:
            body_->setCurrentWidget(listPull_);
            break;
    }
    const RecordingListPaging::Footer footer = paging_.footer();
    footerSpinner_->setVisible(footer == RecordingListPaging::Footer::Spinner);
    footerText_->setVisible(footer == RecordingListPaging::Footer::NoMore);
}

void RecordingListPage::rebuildCards() {
    rows_->setRecordings(paging_.items);
}

void RecordingListPage::notify(const QString& text, QRgb color) {
    lastNotice_ = text;
    snack_->showText(text, color, kSnackMs);
}

void RecordingListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    snack_->place();
}

// Hides QWidget::close(): within this class the name means leaving through leavePage(), for the
// back button and Escape alike.
void RecordingListPage::close() {
    leavePage(this);
}

}  // namespace app
