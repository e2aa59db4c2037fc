/*
 * Draws the contacts screen from the contact provider's state and the page's own search text and
 * expansion flags. Relevant state changes, typing and header taps lead to render(), which picks
 * one body: loading, error, search results, an empty notice or the full list. Both row bodies
 * share one lazy column, and row keys carry generation counters, which therefore have to be raised
 * before rendering. Refreshes are only started here; their outcome comes back through the
 * subscription.
 */
#include "features/contact/pages/contact_page.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/contact/pages/contact_sections.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/contact/widgets/collapsible_header.h"
#include "features/contact/widgets/contact_glyph.h"
#include "features/contact/widgets/dept_header.h"
#include "features/contact/widgets/group_tile.h"
#include "features/contact/widgets/user_tile.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/services/im_api.h"
#include "features/screens/screens.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/scroll_content.h"

namespace app {

namespace {
constexpr int kStateIconSize = 64;
constexpr int kSearchIconSize = 16;
constexpr int kRefreshIconSize = 20;
constexpr QRgb kNoticeColor = 0xFF323232;
constexpr int kProgressWidth = 120;

QLabel* greyText(const QString& text, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size:14px;color:%1;")
                             .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    return label;
}

// Row keys of the three kinds of reusable rows.
constexpr size_t kUserRowSeed = 0x75736572;
constexpr size_t kGroupRowSeed = 0x67726f75;
constexpr size_t kCaptionRowSeed = 0x63617074;

// Gives a body its object name and an opaque background. buildEmpty() renames its host afterwards,
// so this name marks the loading, error and row bodies.
void paintBody(QWidget* host) {
    host->setObjectName(QStringLiteral("contactBody"));
    host->setAutoFillBackground(true);
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kSurface));
    host->setPalette(pal);
}

// Makes a painted host with a bare vertical layout and returns the layout through |layout|, whose
// incoming value is ignored. The host has no parent until render() puts it in the scroll area.
QWidget* column(QVBoxLayout*& layout) {
    auto* host = new QWidget;
    paintBody(host);
    layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return host;
}
}  // namespace

ContactPage::ContactPage(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("ContactPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kSurface));
    setPalette(pal);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(AppTheme::kTopBarHeight);
    bar->setProperty(AppTheme::kRoleProperty, QLatin1String(AppTheme::kRoleTopBar));
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(16, 0, 8, 0);
    auto* title = new PlainLabel(app::tr(QStringLiteral("contact.title")), bar);
    title->setProperty(AppTheme::kRoleProperty, QLatin1String(AppTheme::kRoleTopBarTitle));
    title->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:600;").arg(AppTheme::kTopBarTitleSize));
    bl->addWidget(title, 1);
    refresh_ = new QToolButton(bar);
    refresh_->setObjectName(QStringLiteral("contactRefresh"));
    refresh_->setAutoRaise(true);
    refresh_->setIcon(ContactGlyph::icon(ContactGlyph::Kind::refresh, kRefreshIconSize,
                                         QColor::fromRgba(AppTheme::kTextPrimary)));
    refresh_->setIconSize(QSize(kRefreshIconSize, kRefreshIconSize));
    bl->addWidget(refresh_);
    l->addWidget(bar);

    auto* searchRow = new QWidget(this);
    auto* sl = new QHBoxLayout(searchRow);
    sl->setContentsMargins(12, 8, 12, 8);
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(QStringLiteral("contactSearch"));
    search_->setPlaceholderText(app::tr(QStringLiteral("contact.searchHint")));
    search_->addAction(ContactGlyph::icon(ContactGlyph::Kind::search, kSearchIconSize,
                                          QColor::fromRgba(AppTheme::kTextTertiary)),
                       QLineEdit::LeadingPosition);
    // The clear button stands at the end only while there is text.
    search_->setClearButtonEnabled(true);
    sl->addWidget(search_);
    l->addWidget(searchRow);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("contactScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The rows take the keyboard and the list scrolls to the one that has it: the area itself
    // would be a Tab stop with nothing to show for it.
    scroll_->setFocusPolicy(Qt::NoFocus);
    l->addWidget(scroll_, 1);

    notice_ = new ChatSnackBar(this);

    connect(refresh_, &QToolButton::clicked, this, &ContactPage::refreshDirectory);
    connect(search_, &QLineEdit::textChanged, this, &ContactPage::onQueryChanged);
    // The widgets come before this point because a change handled here runs render(), which needs
    // scroll_.
    subscription_ = container_.listen(
        contactProvider, [this](const ContactState& previous, const ContactState& next) {
            onContactsChanged(previous, next);
        });
    // Drawn once by hand, so that the page has a body without waiting for a state change.
    render();
}

ContactPage::~ContactPage() = default;

// Asks the scroll area each time instead of keeping a pointer, since render() can swap the widget.
// A caller should likewise ask again after a change of body.
QWidget* ContactPage::content() const {
    return scroll_->widget();
}

QString ContactPage::lastNotice() const {
    return notice_->text();
}

// The flag belongs to the page object: hiding and showing the page again does not refresh, while a
// new page does. The queued call is bound to this page, so Qt drops it if the page is destroyed
// before the event loop gets to it.
void ContactPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (refreshedOnce_) return;
    refreshedOnce_ = true;
    // Once per screen, after its first frame.
    QMetaObject::invokeMethod(this, &ContactPage::refreshDirectory, Qt::QueuedConnection);
}

void ContactPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The notice is a child of the page but in no layout, so a resize has to place it by hand.
    if (notice_->isVisible()) notice_->place();
}

// Shared by the bar button, the retry button and the first show. Nothing is drawn here: the body
// changes when the notifier's state does, through onContactsChanged().
void ContactPage::refreshDirectory() {
    container_.read(contactProvider).refresh();
}

// Outer spaces are dropped, and a query of nothing but spaces counts as no search: " ann " looks
// for "ann", while three spaces bring the full list back.
void ContactPage::onQueryChanged(const QString& text) {
    query_ = text.trimmed();
    searching_ = !query_.isEmpty();
    render();
}

void ContactPage::onContactsChanged(const ContactState& previous, const ContactState& next) {
    // follow() also returns true for a change in the groups alone, so the directory counter is
    // compared separately to decide whether the sections need regrouping. With counters 4 and 2, a
    // renamed group gives 4 and 3: the group rows get new keys, while the sections and user keys
    // stay.
    const quint64 directory = generations_.directory;
    const bool rowsChanged = generations_.follow(previous, next);
    if (generations_.directory != directory) sectionsStale_ = true;
    // A group's preview or unread count is not on this screen: the rows stay, and a tap opens the
    // group as it is now.
    if (!rowsChanged && previous.isLoading == next.isLoading && previous.error == next.error) return;
    render();
}

// The order of the tests matters. Loading and error take over the body only while there are no
// users, so a refresh or a failure over a loaded directory leaves its rows on screen. Searching is
// tested before the empty case, so a query without hits reports no match even when there is
// nothing to search.
void ContactPage::render() {
    // Building rows can run code that changes the directory state: hold this one.
    const auto snapshot = container_.read(contactProvider).stateSnapshot();
    const ContactState& state = *snapshot;
    if (state.isLoading && state.users.isEmpty()) {
        body_ = Body::loading;
        replaceScrollContent(scroll_, buildLoading());
    } else if (state.error && state.users.isEmpty()) {
        body_ = Body::error;
        replaceScrollContent(scroll_, buildError(*state.error));
    } else if (searching_) {
        QList<Row> rows = searchRows(state);
        // Tested before body_ becomes search, because buildEmpty() sets body_ to empty itself and
        // the early return keeps that value.
        if (rows.isEmpty()) {
            replaceScrollContent(scroll_, buildEmpty(app::tr(QStringLiteral("contact.noMatch"))));
            return;
        }
        body_ = Body::search;
        showRows(std::move(rows));
    } else if (state.deptTree.isEmpty() && state.users.isEmpty() && state.myGroups.isEmpty()) {
        replaceScrollContent(scroll_, buildEmpty(app::tr(QStringLiteral("contact.empty"))));
    } else {
        body_ = Body::list;
        showRows(listRows(state));
    }
}

// Keeps the lazy column when one is already in place, also between list and search, so that
// setRows() can match the new keys against the rows it has. The cast gives null for the plain
// widgets of the loading, error and empty bodies, and then a new column is installed.
void ContactPage::showRows(QList<Row> rows) {
    auto* list = qobject_cast<LazyRowColumn*>(scroll_->widget());
    if (!list) {
        list = new LazyRowColumn;
        paintBody(list);
        replaceScrollContent(scroll_, list);
    }
    list->setRows(std::move(rows));
}

// Groups the users again only when sectionsStale_ is set, as it is at first and after a directory
// change. |state| is not compared with the one used before, so a directory change that fails to
// set the flag would leave old sections on screen. The returned reference points at sections_,
// which the next regrouping clears: do not hold it across one.
const QList<ContactPage::Section>& ContactPage::sections(const ContactState& state) {
    if (!sectionsStale_) return sections_;
    sectionsStale_ = false;
    sections_.clear();
    // Everyone loaded is in some section: the unassigned one takes the rest.
    for (contact_sections::DeptSection& s : contact_sections::narrowSections(state)) {
        const QString caption =
            s.unassigned ? app::tr(QStringLiteral("contact.unassignedDeptCount"), {s.users.size()})
                         : app::tr(QStringLiteral("contact.deptCount"), {s.name, s.users.size()});
        // The caption has to be made before this line, since the move takes away the users it
        // counts.
        sections_.append({caption, std::move(s.users)});
    }
    return sections_;
}

// The key joins row kind, user id and directory generation: user 7 keeps its key through
// generation 3 and gets another at 4, which has the tile built again. The kind's seed is there to
// tell user 7 from group 7 when their generations are equal. The builder and the tap handler hold
// copies of the user because both run later, when the state that listed the user may be gone.
ContactPage::Row ContactPage::userRow(const ContactUserModel& user) {
    return {.height = UserTile::kHeight,
            .key = qHashMulti(kUserRowSeed, user.id, generations_.directory),
            .build = [this, user](QWidget* parent) -> QWidget* {
                auto* tile = new UserTile(user, parent);
                connect(tile, &UserTile::tapped, this, [this, user] { startChatWithUser(user); });
                return tile;
            }};
}

// Keyed by the groups counter, so directory changes alone leave group rows in place. A field newly
// shown by the tile must also be compared in sameGroupRows(), or the row would keep its old
// content.
ContactPage::Row ContactPage::groupRow(const ConversationModel& group) {
    return {.height = GroupTile::kHeight,
            .key = qHashMulti(kGroupRowSeed, group.id, generations_.groups),
            .build = [this, group](QWidget* parent) -> QWidget* {
                auto* tile = new GroupTile(group, parent);
                connect(tile, &GroupTile::tapped, this, [this, group] {
                    // The captured group can be older than the state, so only its id is used to
                    // find the present record; the captured copy opens if the group has left the
                    // list.
                    openGroup(contact_sections::currentGroup(
                        container_.readState(contactProvider).myGroups, group));
                });
                return tile;
            }};
}

// The key hashes the whole caption, which is all the row is built from, so a changed name or count
// gives a new key without a generation.
ContactPage::Row ContactPage::captionRow(const QString& caption) {
    return {.height = DeptHeader::kHeight,
            .key = qHashMulti(kCaptionRowSeed, caption),
            .build = [caption](QWidget* parent) -> QWidget* { return new DeptHeader(caption, parent); }};
}

// The member pointer lets one function serve both headers: the flag is read when the header is
// built and flipped when it is tapped. Row's default key is left in place. A key added here would
// have to cover the title, count, unit and flag, or a kept header could show old values.
ContactPage::Row ContactPage::sectionHeaderRow(const QString& name, const QString& title, int count,
                                               const QString& unit, bool ContactPage::*expanded) {
    return {.height = CollapsibleHeader::kHeight,
            .build = [this, name, title, count, unit, expanded](QWidget* parent) -> QWidget* {
                auto* header = new CollapsibleHeader(title, count, unit, this->*expanded, parent);
                header->setObjectName(name);
                connect(header, &CollapsibleHeader::tapped, this, [this, expanded] {
                    this->*expanded = !(this->*expanded);
                    render();
                });
                return header;
            }};
}

// An empty part gets no header, and a collapsed one keeps its header with the full count but adds
// no rows. Two groups and three users in one department, all expanded, give eight rows: two
// headers, two groups, one caption and three users.
QList<ContactPage::Row> ContactPage::listRows(const ContactState& state) {
    QList<Row> rows;
    if (!state.myGroups.isEmpty()) {
        rows.append(sectionHeaderRow(QStringLiteral("groupsHeader"),
                                     app::tr(QStringLiteral("contact.groupChats")),
                                     int(state.myGroups.size()),
                                     app::tr(QStringLiteral("contact.unitGroup")),
                                     &ContactPage::groupsExpanded_));
        if (groupsExpanded_) {
            for (const ConversationModel& group : state.myGroups) rows.append(groupRow(group));
        }
    }
    if (!state.users.isEmpty()) {
        rows.append(sectionHeaderRow(QStringLiteral("contactsHeader"),
                                     app::tr(QStringLiteral("contact.contacts")),
                                     int(state.users.size()),
                                     app::tr(QStringLiteral("contact.unitPerson")),
                                     &ContactPage::contactsExpanded_));
        if (contactsExpanded_) {
            // Reached only while the contacts are expanded, so a stale grouping waits until it is
            // needed.
            for (const Section& s : sections(state)) {
                rows.append(captionRow(s.caption));
                for (const ContactUserModel& user : s.users) rows.append(userRow(user));
            }
        }
    }
    return rows;
}

// Hits form a flat list, groups first, without department captions and whatever the expansion
// flags say. The notifier searches the users, while group names are matched here with case. A part
// without hits adds no caption, so an empty result means that neither part matched, which render()
// relies on.
QList<ContactPage::Row> ContactPage::searchRows(const ContactState& state) {
    const QList<ContactUserModel> users = container_.read(contactProvider).searchUsers(query_);
    const QList<ConversationModel> groups =
        contact_sections::matchingGroups(state.myGroups, query_);
    QList<Row> rows;
    if (!groups.isEmpty()) {
        rows.append(captionRow(app::tr(QStringLiteral("contact.groupChatsCount"), {groups.size()})));
        for (const ConversationModel& group : groups) rows.append(groupRow(group));
    }
    if (!users.isEmpty()) {
        rows.append(captionRow(app::tr(QStringLiteral("contact.contactsCount"), {users.size()})));
        for (const ContactUserModel& user : users) rows.append(userRow(user));
    }
    return rows;
}

QWidget* ContactPage::buildLoading() {
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l);
    auto* bar = new QProgressBar(host);
    bar->setObjectName(QStringLiteral("contactLoading"));
    // A range from 0 to 0 makes Qt show a busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(kProgressWidth);
    l->addStretch();
    l->addWidget(bar, 0, Qt::AlignCenter);
    l->addStretch();
    return host;
}

// Sets body_ here, unlike the loading and error builders, because two branches of render() share
// it and differ only in the text.
QWidget* ContactPage::buildEmpty(const QString& text) {
    body_ = Body::empty;
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l);
    host->setObjectName(QStringLiteral("contactEmpty"));
    l->addStretch();
    l->addWidget(new ContactGlyph(ContactGlyph::Kind::people, kStateIconSize,
                                  QColor::fromRgba(AppTheme::kTextDisabled), host),
                 0, Qt::AlignCenter);
    l->addSpacing(12);
    QLabel* label = greyText(text, host);
    label->setObjectName(QStringLiteral("contactEmptyText"));
    l->addWidget(label);
    l->addStretch();
    return host;
}

QWidget* ContactPage::buildError(const QString& error) {
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l);
    l->addStretch();
    l->addWidget(new ContactGlyph(ContactGlyph::Kind::error, kStateIconSize,
                                  QColor::fromRgba(AppTheme::kError), host),
                 0, Qt::AlignCenter);
    l->addSpacing(12);
    QLabel* text = greyText(error, host);
    text->setObjectName(QStringLiteral("contactErrorText"));
    l->addWidget(text);
    l->addSpacing(12);
    auto* retry = new QPushButton(app::tr(QStringLiteral("common.retry")), host);
    retry->setObjectName(QStringLiteral("contactRetry"));
    // The error stays on screen after the click until a state change renders another body.
    connect(retry, &QPushButton::clicked, this, &ContactPage::refreshDirectory);
    l->addWidget(retry, 0, Qt::AlignCenter);
    l->addStretch();
    return host;
}

// Without a mounted root router the tap does nothing.
void ContactPage::openGroup(const ConversationModel& group) {
    engine::Router* router = mountedRootRouter();
    if (!router) return;
    router->pushPage(screens::chatPage(container_, group));
}

// |user| is taken by value because the coroutine goes on after the tap handler has returned: a
// reference could dangle once the tile is gone. The copy and the locals live in the coroutine's
// frame across the await.
QCoro::Task<void> ContactPage::startChatWithUser(ContactUserModel user) {
    QPointer<ContactPage> self(this);
    notice_->showText(app::tr(QStringLiteral("contact.creatingConversation")), kNoticeColor,
                      kCreatingNoticeMs);
    ImApi& api = container_.read(imApiProvider);
    ImNewConversation options{.targetUserId = user.id};
    // An empty optional stands for a refusal and |failed| for an exception; both end in the same
    // failure notice.
    std::optional<ConversationModel> created;
    bool failed = false;
    try {
        created = co_await api.createConversation(conversation_type::kDirect, options);
    } catch (...) {
        // A transport failure says the same as a refusal instead of escaping the screen.
        failed = true;
    }
    // The page can be destroyed while the request is pending. |self| lives in the coroutine frame
    // and can still be read then, whereas notice_ and container_ go through the page, so this test
    // has to come before either is used again.
    if (!self) co_return;
    if (failed || !created) {
        notice_->showText(app::tr(QStringLiteral("contact.startConversationFailed")),
                          AppTheme::kError, kFailureNoticeMs);
        co_return;
    }
    const ConversationModel conversation = *created;
    // Done before the push, so the conversation has been handed to the list when the chat page is
    // created. Without a router the list is still updated, but no page opens.
    container_.read(conversationListProvider).upsertConversation(conversation);
    if (engine::Router* router = mountedRootRouter())
        router->pushPage(screens::chatPage(container_, conversation));
}

}  // namespace app
