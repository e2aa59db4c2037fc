#include "features/contact/pages/contact_page.h"

#include <QHBoxLayout>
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

QWidget* column(QVBoxLayout*& layout) {
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("contactBody"));
    host->setAutoFillBackground(true);
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kSurface));
    host->setPalette(pal);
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
    l->addWidget(scroll_, 1);

    notice_ = new ChatSnackBar(this);

    connect(refresh_, &QToolButton::clicked, this, &ContactPage::refreshDirectory);
    connect(search_, &QLineEdit::textChanged, this, &ContactPage::onQueryChanged);
    subscription_ = container_.listen(
        contactProvider, [this](const ContactState&, const ContactState&) { render(); });
    render();
}

ContactPage::~ContactPage() = default;

QWidget* ContactPage::content() const {
    return scroll_->widget();
}

QString ContactPage::lastNotice() const {
    return notice_->text();
}

void ContactPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (refreshedOnce_) return;
    refreshedOnce_ = true;
    // Once per screen, after its first frame.
    QMetaObject::invokeMethod(this, &ContactPage::refreshDirectory, Qt::QueuedConnection);
}

void ContactPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (notice_->isVisible()) notice_->place();
}

void ContactPage::refreshDirectory() {
    container_.read(contactProvider).refresh();
}

void ContactPage::onQueryChanged(const QString& text) {
    query_ = text.trimmed();
    searching_ = !query_.isEmpty();
    render();
}

void ContactPage::render() {
    const ContactState state = container_.readState(contactProvider);
    QWidget* next = nullptr;
    if (state.isLoading && state.users.isEmpty()) {
        body_ = Body::loading;
        next = buildLoading();
    } else if (state.error && state.users.isEmpty()) {
        body_ = Body::error;
        next = buildError(*state.error);
    } else if (searching_) {
        body_ = Body::search;
        next = buildSearchResults(state);
    } else {
        body_ = Body::list;
        next = buildContactList(state);
    }
    replaceScrollContent(scroll_, next);
}

QWidget* ContactPage::buildLoading() {
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l);
    auto* bar = new QProgressBar(host);
    bar->setObjectName(QStringLiteral("contactLoading"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(kProgressWidth);
    l->addStretch();
    l->addWidget(bar, 0, Qt::AlignCenter);
    l->addStretch();
    return host;
}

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
    connect(retry, &QPushButton::clicked, this, &ContactPage::refreshDirectory);
    l->addWidget(retry, 0, Qt::AlignCenter);
    l->addStretch();
    return host;
}

void ContactPage::addUserTiles(QWidget* host, const QList<ContactUserModel>& users) {
    auto* l = static_cast<QVBoxLayout*>(host->layout());
    for (const ContactUserModel& user : users) {
        auto* tile = new UserTile(user, host);
        connect(tile, &UserTile::tapped, this, [this, user] { startChatWithUser(user); });
        l->addWidget(tile);
    }
}

void ContactPage::addGroupTiles(QWidget* host, const QList<ConversationModel>& groups) {
    auto* l = static_cast<QVBoxLayout*>(host->layout());
    for (const ConversationModel& group : groups) {
        auto* tile = new GroupTile(group, host);
        connect(tile, &GroupTile::tapped, this, [this, group] { openGroup(group); });
        l->addWidget(tile);
    }
}

QWidget* ContactPage::buildContactList(const ContactState& state) {
    if (state.deptTree.isEmpty() && state.users.isEmpty() && state.myGroups.isEmpty())
        return buildEmpty(app::tr(QStringLiteral("contact.empty")));
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l);
    if (!state.myGroups.isEmpty()) {
        auto* header = new CollapsibleHeader(
            app::tr(QStringLiteral("contact.groupChats")), int(state.myGroups.size()),
            app::tr(QStringLiteral("contact.unitGroup")), groupsExpanded_, host);
        header->setObjectName(QStringLiteral("groupsHeader"));
        connect(header, &CollapsibleHeader::tapped, this, [this] {
            groupsExpanded_ = !groupsExpanded_;
            render();
        });
        l->addWidget(header);
        if (groupsExpanded_) addGroupTiles(host, state.myGroups);
    }
    if (!state.users.isEmpty()) {
        auto* header = new CollapsibleHeader(
            app::tr(QStringLiteral("contact.contacts")), int(state.users.size()),
            app::tr(QStringLiteral("contact.unitPerson")), contactsExpanded_, host);
        header->setObjectName(QStringLiteral("contactsHeader"));
        connect(header, &CollapsibleHeader::tapped, this, [this] {
            contactsExpanded_ = !contactsExpanded_;
            render();
        });
        l->addWidget(header);
        if (contactsExpanded_) {
            // Everyone loaded is in some section: the unassigned one takes the rest.
            for (const contact_sections::DeptSection& s : contact_sections::narrowSections(state)) {
                const QString caption =
                    s.unassigned
                        ? app::tr(QStringLiteral("contact.unassignedDeptCount"), {s.users.size()})
                        : app::tr(QStringLiteral("contact.deptCount"), {s.name, s.users.size()});
                l->addWidget(new DeptHeader(caption, host));
                addUserTiles(host, s.users);
            }
        }
    }
    l->addStretch(1);
    return host;
}

QWidget* ContactPage::buildSearchResults(const ContactState& state) {
    const QList<ContactUserModel> users = container_.read(contactProvider).searchUsers(query_);
    const QList<ConversationModel> groups =
        contact_sections::matchingGroups(state.myGroups, query_);
    if (users.isEmpty() && groups.isEmpty())
        return buildEmpty(app::tr(QStringLiteral("contact.noMatch")));
    QVBoxLayout* l = nullptr;
    QWidget* host = column(l);
    if (!groups.isEmpty()) {
        l->addWidget(new DeptHeader(
            app::tr(QStringLiteral("contact.groupChatsCount"), {groups.size()}), host));
        addGroupTiles(host, groups);
    }
    if (!users.isEmpty()) {
        l->addWidget(
            new DeptHeader(app::tr(QStringLiteral("contact.contactsCount"), {users.size()}), host));
        addUserTiles(host, users);
    }
    l->addStretch(1);
    return host;
}

void ContactPage::openGroup(const ConversationModel& group) {
    engine::Router* router = mountedRootRouter();
    if (!router) return;
    router->pushPage(screens::chatPage(container_, group));
}

QCoro::Task<void> ContactPage::startChatWithUser(ContactUserModel user) {
    QPointer<ContactPage> self(this);
    notice_->showText(app::tr(QStringLiteral("contact.creatingConversation")), kNoticeColor,
                      kCreatingNoticeMs);
    ImApi& api = container_.read(imApiProvider);
    ImNewConversation options{.targetUserId = user.id};
    std::optional<ConversationModel> created;
    bool failed = false;
    try {
        created = co_await api.createConversation(conversation_type::kDirect, options);
    } catch (...) {
        // A transport failure says the same as a refusal instead of escaping the screen.
        failed = true;
    }
    if (!self) co_return;
    if (failed || !created) {
        notice_->showText(app::tr(QStringLiteral("contact.startConversationFailed")),
                          AppTheme::kError, kFailureNoticeMs);
        co_return;
    }
    const ConversationModel conversation = *created;
    container_.read(conversationListProvider).upsertConversation(conversation);
    if (engine::Router* router = mountedRootRouter())
        router->pushPage(screens::chatPage(container_, conversation));
}

}  // namespace app
