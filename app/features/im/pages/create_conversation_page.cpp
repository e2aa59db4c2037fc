/*
 * Lets the user pick people from the contact directory, name a group and create it through the IM
 * API. Contact state arrives by a provider subscription and the search text through query_; both
 * lead to renderList, which turns the filtered, grouped users into keyed rows, and then to render,
 * which picks the loading, error, empty or list view. Row taps and chip removals meet in
 * toggleSelect, which changes selected_ and redraws the marks and the strip without rebuilding the
 * list. createGroup reads the selection and the name, awaits the API and closes the page with the
 * new conversation.
 */
#include "features/im/pages/create_conversation_page.h"

#include <QAction>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/shell/glyph_painter.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/im/pages/create_conversation_picked_chip.h"
#include "shared/widgets/back_button.h"
#include "shared/widgets/busy_spinner.h"
#include "features/im/pages/create_conversation_user_tile.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/failure_text.h"
#include "features/im/providers/im_environment.h"
#include "features/im/services/im_api.h"
#include "features/im/widgets/conversation_list_glyphs.h"
#include "shared/widgets/lazy_row_column.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kFieldIconSize = 18;
constexpr int kHeaderTextSize = 13;
constexpr int kEmptyTextSize = 14;
constexpr int kStripSpacing = 8;
constexpr int kClearButtonRoom = 24;
// Row keys of the two kinds of reusable rows.
constexpr size_t kHeaderRowSeed = 0x68656164;
constexpr size_t kUserRowSeed = 0x75736572;

// Paints at twice the logical size for sharp icons on dense screens: 18 logical pixels give a 36
// by 36 pixmap, while the painter still works in coordinates from 0 to 18 because the pixmap
// carries the ratio.
QIcon glyphIcon(GlyphPainter::Glyph glyph) {
    constexpr qreal kRatio = 2.0;
    QPixmap pixmap(QSize(kFieldIconSize, kFieldIconSize) * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    GlyphPainter::paint(painter, QRectF(0, 0, kFieldIconSize, kFieldIconSize), glyph,
                        QColor::fromRgba(AppTheme::kTextTertiary));
    painter.end();
    return QIcon(pixmap);
}

QWidget* centred(QWidget* content, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->addStretch(1);
    l->addWidget(content, 0, Qt::AlignHCenter);
    l->addStretch(1);
    return w;
}

}  // namespace

CreateConversationPage::CreateConversationPage(engine::ProviderContainer& container,
                                               QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("createConversationPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#createConversationPage{background:white;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(16, 12, 16, 8);
    fields->setSpacing(10);
    fields->addWidget(buildField(name_, app::tr(QStringLiteral("im.groupNameHint")),
                                 QStringLiteral("groupNameField")));
    name_->addAction(glyphIcon(GlyphPainter::Glyph::people), QLineEdit::LeadingPosition);
    fields->addWidget(buildField(search_, app::tr(QStringLiteral("im.searchContactHint")),
                                 QStringLiteral("contactSearchField")));
    search_->addAction(QIcon(ConversationListGlyphs::pixmap(
                           ConversationListGlyphs::Glyph::search, kFieldIconSize,
                           QColor::fromRgba(AppTheme::kTextTertiary))),
                       QLineEdit::LeadingPosition);
    layout->addLayout(fields);

    // A child of the field but in no layout, so it is moved by hand, in textChanged below and in
    // resizeEvent.
    clear_ = new QToolButton(search_);
    clear_->setObjectName(QStringLiteral("clearSearch"));
    clear_->setText(QStringLiteral("\u2715"));
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setAutoRaise(true);
    clear_->setStyleSheet(QStringLiteral("QToolButton{border:none;color:#999999;font-size:13px;}"));
    clear_->hide();
    // Typed text stops short of the clear button.
    search_->setTextMargins(0, 0, kClearButtonRoom, 0);
    connect(clear_, &QToolButton::clicked, this, [this] { search_->clear(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Spaces alone give an empty query, so the clear button stays hidden and an empty result
        // is worded as no contacts, not as no match.
        query_ = text.trimmed();
        clear_->setVisible(!query_.isEmpty());
        clear_->move(search_->width() - clear_->sizeHint().width() - 8,
                     (search_->height() - clear_->sizeHint().height()) / 2);
        // renderList has to run first, since it sets the emptyText_ by which render chooses
        // between the list and the empty view.
        renderList();
        render();
    });

    strip_ = new QScrollArea(this);
    strip_->setObjectName(QStringLiteral("pickedStrip"));
    strip_->setFixedHeight(kStripHeight);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setWidgetResizable(true);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* stripContent = new QWidget;
    stripRow_ = new QHBoxLayout(stripContent);
    stripRow_->setContentsMargins(16, 0, 16, 0);
    stripRow_->setSpacing(kStripSpacing);
    // This stretch stays the last item: it keeps the chips to the left, and renderStrip inserts in
    // front of it.
    stripRow_->addStretch(1);
    strip_->setWidget(stripContent);
    strip_->hide();
    layout->addWidget(strip_);

    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setStyleSheet(
        QStringLiteral("background:%1;").arg(QColor::fromRgba(AppTheme::kDivider).name()));
    layout->addWidget(rule);

    body_ = new QStackedWidget(this);
    auto* busy = new QProgressBar;
    // A minimum and maximum of 0 make the bar show endless motion instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(120, 4);
    loadingView_ = centred(busy, body_);
    errorView_ = buildError();
    emptyView_ = buildEmpty();
    list_ = new QScrollArea(body_);
    list_->setObjectName(QStringLiteral("contactList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new LazyRowColumn;
    rows_->setObjectName(QStringLiteral("contactListContent"));
    rows_->setStyleSheet(QStringLiteral("#contactListContent{background:white;}"));
    list_->setWidget(rows_);
    {
        // Every block header has the height of this one.
        std::unique_ptr<QLabel> probe(makeDeptHeader(QStringLiteral("X"), this));
        // Polishing applies the style sheet, so the size hint counts its font and padding. Rows
        // state their height before they are built, so it has to be known ahead of the first
        // renderList.
        probe->ensurePolished();
        deptHeaderHeight_ = probe->sizeHint().height();
    }
    body_->addWidget(loadingView_);
    body_->addWidget(errorView_);
    body_->addWidget(emptyView_);
    body_->addWidget(list_);
    layout->addWidget(body_, 1);

    snack_ = new ChatSnackBar(this);

    // Pops only if this page, or a page that contains it, is on top, so a late result can't close
    // some other page. Without a mounted router nothing happens.
    close_ = [this](const QVariant& result) {
        engine::Router* router = mountedRootRouter();
        QWidget* top = router ? router->currentPage() : nullptr;
        if (top && (top == this || top->isAncestorOf(this))) router->pop(result);
    };

    // Later changes arrive through this subscription; the two calls below draw the state that is
    // already there, so known contacts show while the reload runs.
    contacts_ = container_.listen(
        contactProvider, [this](const ContactState& previous, const ContactState& next) {
            onContactsChanged(previous, next);
        });
    renderList();
    render();
    // After the first frame: the directory is reloaded at every opening.
    QTimer::singleShot(0, this, [this] { refreshContacts(); });
}

CreateConversationPage::~CreateConversationPage() = default;

void CreateConversationPage::setCloseHandler(std::function<void(const QVariant&)> close) {
    if (close) close_ = std::move(close);
}

QWidget* CreateConversationPage::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("createHeader"));
    header->setFixedHeight(AppTheme::kTopBarHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 12, 0);
    QToolButton* back = makeBackButton(header);
    // An invalid QVariant stands for leaving without a group.
    connect(back, &QToolButton::clicked, this, [this] { close(QVariant()); });
    row->addWidget(back);
    auto* title = new PlainLabel(app::tr(QStringLiteral("im.createGroupTitle")), header);
    title->setObjectName(QStringLiteral("createTitle"));
    title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;color:#1A1A1A;")
                             .arg(AppTheme::kTopBarTitleSize));
    row->addWidget(title, 1);

    start_ = new QPushButton(header);
    start_->setObjectName(QStringLiteral("startButton"));
    start_->setCursor(Qt::PointingHandCursor);
    start_->setFixedSize(kStartWidth, 32);
    start_->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;border:none;border-radius:6px;}"
                       "QPushButton:hover{background:%2;}QPushButton:disabled{background:%3;}")
            .arg(QColor::fromRgba(AppTheme::kPrimary).name(),
                 QColor::fromRgba(AppTheme::kPrimaryHover).name(),
                 QColor::fromRgba(AppTheme::kPrimaryDisabled).name()));
    auto* inside = new QHBoxLayout(start_);
    inside->setContentsMargins(0, 0, 0, 0);
    startLabel_ = new PlainLabel(app::tr(QStringLiteral("im.start")), start_);
    startLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    startLabel_->setStyleSheet(QStringLiteral("color:white;font-size:14px;font-weight:500;"));
    spinner_ = new BusySpinner(kSpinnerSize, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees, start_);
    spinner_->hide();
    // A hidden widget takes no room in a layout, so whichever of the two is visible stands in the
    // middle.
    inside->addWidget(startLabel_, 0, Qt::AlignCenter);
    inside->addWidget(spinner_, 0, Qt::AlignCenter);
    // The returned task is dropped: a QCoro coroutine starts at once and goes on without its task
    // object, which is why createGroup handles failures itself and watches for the page's end.
    connect(start_, &QPushButton::clicked, this, [this] { createGroup(); });
    row->addWidget(start_);
    return header;
}

// The field parameter is a reference to the member pointer, so the call itself fills name_ or
// search_, and the constructor may use them only afterwards.
QWidget* CreateConversationPage::buildField(QLineEdit*& field, const QString& hint,
                                            const QString& name) {
    field = new QLineEdit(this);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(AppTheme::kFieldMinHeight);
    return field;
}

QWidget* CreateConversationPage::buildError() {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setSpacing(12);
    auto* icon = new PlainLabel(box);
    constexpr qreal kRatio = 2.0;
    QPixmap pixmap(QSize(kErrorIconSize, kErrorIconSize) * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    GlyphPainter::paint(painter, QRectF(0, 0, kErrorIconSize, kErrorIconSize),
                        GlyphPainter::Glyph::error, QColor::fromRgba(AppTheme::kError));
    painter.end();
    icon->setPixmap(pixmap);
    l->addWidget(icon, 0, Qt::AlignHCenter);
    errorText_ = new PlainLabel(box);
    errorText_->setObjectName(QStringLiteral("contactErrorText"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    errorText_->setStyleSheet(QStringLiteral("color:#666666;font-size:14px;"));
    l->addWidget(errorText_);
    auto* retry = new QPushButton(app::tr(QStringLiteral("common.retry")), box);
    retry->setObjectName(QStringLiteral("contactRetry"));
    // This only starts a refresh; the view changes when the provider reports its new state.
    connect(retry, &QPushButton::clicked, this, [this] { refreshContacts(); });
    l->addWidget(retry, 0, Qt::AlignHCenter);
    return centred(box, body_);
}

QWidget* CreateConversationPage::buildEmpty() {
    auto* view = new QWidget(body_);
    auto* l = new QVBoxLayout(view);
    emptyLabel_ = new PlainLabel(view);
    emptyLabel_->setObjectName(QStringLiteral("contactEmptyText"));
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;")
                                   .arg(QColor::fromRgba(AppTheme::kTextTertiary).name())
                                   .arg(kEmptyTextSize));
    l->addStretch(1);
    l->addWidget(emptyLabel_);
    l->addStretch(1);
    return view;
}

// Also builds the probe that sets deptHeaderHeight_, so a change of font or padding here carries
// over to the row height.
QLabel* CreateConversationPage::makeDeptHeader(const QString& text, QWidget* parent) const {
    auto* header = new PlainLabel(text, parent);
    header->setObjectName(QStringLiteral("deptHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("background:%1;color:%2;font-size:%3px;"
                                         "font-weight:600;padding:6px 16px;")
                              .arg(QColor::fromRgba(AppTheme::kPageBackground).name(),
                                   QColor::fromRgba(AppTheme::kPrimary).name())
                              .arg(kHeaderTextSize));
    return header;
}

// Rebuilds the rows only when the directory itself differs; a change of loading or error state
// alone just switches the view.
void CreateConversationPage::onContactsChanged(const ContactState& previous,
                                               const ContactState& next) {
    // The groups of the conversation list are not on this screen.
    if (!previous.sameDirectoryAs(next)) {
        // Raised before renderList, because the user row keys include it: a new number gives new
        // keys, so tiles showing old user data are not reused.
        ++directoryGeneration_;
        renderList();
    }
    render();
}

CreateConversationUserTile* CreateConversationPage::tileFor(qint64 userId) const {
    for (CreateConversationUserTile* tile : builtTiles()) {
        if (tile->user().id == userId) return tile;
    }
    return nullptr;
}

QList<CreateConversationUserTile*> CreateConversationPage::builtTiles() const {
    return rows_->findChildren<CreateConversationUserTile*>(Qt::FindDirectChildrenOnly);
}

const ContactState& CreateConversationPage::contacts() const {
    return container_.readState(contactProvider);
}

void CreateConversationPage::refreshContacts() {
    container_.read(contactProvider).refresh();
}

qint64 CreateConversationPage::currentUserId() const {
    return container_.read(imEnvironmentProvider).currentUserId();
}

QList<ContactUserModel> CreateConversationPage::filteredUsers() const {
    return create_conversation::filterUsers(contacts().users, query_);
}

// Filtering comes first, so the blocks are formed from the matching users only. The department
// lookup and the fallback label are passed in, which keeps the grouping rules apart from the
// provider and the translations.
QList<create_conversation::DeptGroup> CreateConversationPage::groupedByDept() const {
    const ContactState& state = contacts();
    return create_conversation::groupByDept(
        filteredUsers(), [&state](qint64 deptId) { return state.hasDepartment(deptId); },
        app::tr(QStringLiteral("im.unassignedDept")));
}

bool CreateConversationPage::isSelected(const ContactUserModel& user) const {
    return create_conversation::contains(selected_, user.id);
}

// Row taps and the chips' remove marks both end here. The rows stay as they are; renderSelection
// brings the built tiles and the strip up to date.
void CreateConversationPage::toggleSelect(const ContactUserModel& user) {
    selected_ = create_conversation::toggled(selected_, user);
    renderSelection();
}

// Known users win over loading and error: with 5 users and a failed reload the list stays, while
// with none the error view appears. Loading is checked first, so a retry with the old error still
// set shows the busy bar.
CreateConversationPage::Body CreateConversationPage::body() const {
    const ContactState& state = contacts();
    if (state.isLoading && state.users.isEmpty()) return Body::loading;
    if (state.error && state.users.isEmpty()) return Body::error;
    return Body::list;
}

QStringList CreateConversationPage::groupHeaders() const { return headers_; }

QString CreateConversationPage::emptyText() const { return emptyText_; }

void CreateConversationPage::render() {
    switch (body()) {
    case Body::loading:
        body_->setCurrentWidget(loadingView_);
        break;
    case Body::error:
        errorText_->setText(contacts().error.value_or(QString()));
        body_->setCurrentWidget(errorView_);
        break;
    case Body::list:
        // A filled emptyText_ means that renderList found no groups.
        body_->setCurrentWidget(emptyText_.isEmpty() ? list_ : emptyView_);
        break;
    }
}

// Works out the list anew but builds no row widgets: each row carries its height, a key and a
// build function. headers_, emptyText_ and the rows are replaced together, so they describe the
// same result.
void CreateConversationPage::renderList() {
    headers_.clear();
    emptyText_.clear();
    const QList<create_conversation::DeptGroup> groups = groupedByDept();
    QList<LazyRowColumn::Row> rows;
    if (groups.isEmpty()) {
        emptyText_ = app::tr(query_.isEmpty() ? QStringLiteral("im.noContacts")
                                              : QStringLiteral("im.noMatchContacts"));
        emptyLabel_->setText(emptyText_);
    } else {
        const qint64 me = currentUserId();
        for (const create_conversation::DeptGroup& group : groups) {
            const QString text = app::tr(QStringLiteral("im.deptMemberCount"),
                                         {group.label, int(group.users.size())});
            headers_.append(text);
            // The header text goes into the key and is made from the member count, so a block that
            // shrinks from 5 to 3 people gets a new header. The build function runs later and
            // therefore captures copies.
            rows.append({.height = deptHeaderHeight_,
                         .key = qHashMulti(kHeaderRowSeed, text),
                         .build = [this, text](QWidget* parent) -> QWidget* {
                             return makeDeptHeader(text, parent);
                         }});
            for (const ContactUserModel& user : group.users) {
                const bool isMe = user.id == me;
                // A search leaves the generation alone, so a user who still matches keeps the same
                // key and can keep the tile. The selection is not in the key; renderSelection
                // updates existing tiles instead.
                rows.append({.height = CreateConversationUserTile::kHeight,
                             .key = qHashMulti(kUserRowSeed, user.id, isMe, directoryGeneration_),
                             .build = [this, user, isMe](QWidget* parent) -> QWidget* {
                                 // isSelected is asked when the tile is built, not when the row is
                                 // listed, so a user picked earlier and scrolled into view comes
                                 // in marked.
                                 auto* tile = new CreateConversationUserTile(user, isSelected(user),
                                                                             isMe, parent);
                                 connect(tile, &CreateConversationUserTile::tapped, this,
                                         [this, user] { toggleSelect(user); });
                                 return tile;
                             }});
            }
        }
    }
    rows_->setRows(std::move(rows));
}

// Has to follow a change of selected_. Only tiles that exist now are touched, as later ones look
// up their state when built.
void CreateConversationPage::renderSelection() {
    for (CreateConversationUserTile* tile : builtTiles())
        tile->setSelected(create_conversation::contains(selected_, tile->user().id));
    renderStrip();
}

void CreateConversationPage::renderStrip() {
    // Everything but the closing stretch goes.
    while (stripRow_->count() > 1) {
        QLayoutItem* item = stripRow_->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (const ContactUserModel& user : selected_) {
        auto* chip = new CreateConversationPickedChip(user, strip_->widget());
        connect(chip, &CreateConversationPickedChip::removeRequested, this,
                [this, user] { toggleSelect(user); });
        // Goes in front of the stretch to keep the order of selected_: with only the stretch the
        // count is 1 and the chip lands at 0, the next one at 1.
        stripRow_->insertWidget(stripRow_->count() - 1, chip);
    }
    strip_->setVisible(!selected_.isEmpty());
}

// Flag, button and spinner change together: while creating_ is true the button is disabled and
// shows the spinner in place of its label.
void CreateConversationPage::setCreating(bool creating) {
    creating_ = creating;
    start_->setEnabled(!creating);
    startLabel_->setVisible(!creating);
    spinner_->setVisible(creating);
}

void CreateConversationPage::showError(const QString& text) {
    lastNotice_ = text;
    snack_->showText(text, AppTheme::kError, kNoticeMs);
}

void CreateConversationPage::close(const QVariant& result) {
    if (close_) close_(result);
}

// Has three outcomes once the request is sent: a conversation closes the page, while an empty
// result and an exception each show a notice and leave the page open with its selection for
// another try.
QCoro::Task<void> CreateConversationPage::createGroup() {
    // The disabled button stops a second click, but this method is public, so the flag also turns
    // away direct calls during a request.
    if (creating_) co_return;
    // Checked before setCreating, so this early return leaves no busy state behind. One picked
    // person gives the notice, two go on.
    if (selected_.size() < kMinPicked) {
        showError(app::tr(QStringLiteral("im.needTwoMembers")));
        co_return;
    }
    // The page may be destroyed while the request is awaited; self turns null then.
    QPointer<CreateConversationPage> self(this);
    setCreating(true);
    try {
        const QString typed = name_->text().trimmed();
        // A name of spaces only counts as none and is replaced by the default made from the picked
        // people.
        const QString name =
            typed.isEmpty() ? create_conversation::defaultGroupName(selected_) : typed;
        const ImNewConversation options{
            .name = name, .memberIds = create_conversation::memberIds(selected_, currentUserId())};
        ImApi& api = container_.read(imApiProvider);
        const std::optional<ConversationModel> created =
            co_await api.createConversation(kGroupType, options);
        // After the wait the members may be gone, so this test comes before any use of them.
        if (!self) co_return;
        if (!created) {
            showError(app::tr(QStringLiteral("im.createGroupFailed")));
        } else {
            // The list gets the conversation before the page closes, so it is updated by the time
            // the close handler receives the result.
            container_.read(conversationListProvider).upsertConversation(*created);
            // Comes before close, which may destroy the page; nothing after that call touches a
            // member.
            setCreating(false);
            close(QVariant::fromValue(*created));
            co_return;
        }
    } catch (...) {
        // The reason is worked out from the exception alone; only showing it needs the page, hence
        // the test of self.
        const QString reason = failureText(std::current_exception());
        if (self) showError(app::tr(QStringLiteral("im.createGroupFailedReason"), {reason}));
    }
    // Only the two failure paths arrive here; success has already reset the state.
    if (self) setCreating(false);
}

void CreateConversationPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The snack bar is not in the page's layout, so a visible one has to be placed again for the
    // new size.
    if (snack_->isVisible()) snack_->place();
    clear_->move(search_->width() - clear_->sizeHint().width() - 8,
                 (search_->height() - clear_->sizeHint().height()) / 2);
}

}  // namespace app
