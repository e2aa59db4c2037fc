/*
 * Shows the profile as a sheet with two panes: a fixed column with user card, menu, sign-out and
 * footer, and beside it a page stack. The menu is data: menuItems() lists each row's texts and
 * action, buildLeftPanel() turns the list into rows, and applyTexts() later feeds a fresh list to
 * the same rows by position. A click travels from the row's id through tap() to the stored action,
 * which pushes a page on the stack or opens a dialog. Watchers on sign-in, locale and text
 * revision keep the card and the rows current.
 */
#include "features/profile/pages/profile_sheet_content.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/i18n/locale_notifier.h"
#include "core/theme/app_theme.h"
#include "core/update/app_build.h"
#include "core/update/check_update_manually.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/screens/screens.h"
#include "features/profile/pages/general_settings_page.h"
#include "features/profile/pages/language_settings_page.h"
#include "features/profile/widgets/profile_right_panel.h"
#include "features/profile/pages/profile_sheet_rules.h"
#include "features/profile/widgets/sheet_glyph.h"
#include "features/profile/widgets/sheet_item.h"
#include "features/profile/widgets/sheet_page_stack.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr auto kProductName = "Tavrin";
constexpr int kCloseIconSize = 18;
constexpr int kCardGap = 12;
constexpr int kSectionGap = 16;

// Accents of the menu's icon squares.
constexpr QRgb kBlue = 0xFF2F6BFF;
constexpr QRgb kPurple = 0xFF7C3AED;
constexpr QRgb kTeal = 0xFF0891B2;
constexpr QRgb kOrange = 0xFFF59E0B;
constexpr QRgb kGreen = 0xFF10B981;
constexpr QRgb kIndigo = 0xFF4F46E5;
constexpr QRgb kSky = 0xFF0EA5E9;
constexpr QRgb kGrey = 0xFF6B7280;
constexpr QRgb kRed = 0xFFF56C6C;

// Keeps the part before the first '+', so "4.0.11+86" gives "4.0.11"; text without a '+' is
// returned unchanged.
QString versionWithoutBuild(const QString& text) {
    return text.section(u'+', 0, 0);
}

// The outer widget stays unfilled and the coloured part sits in its layout, so |indent| shows as a
// gap at the left and the line itself is one pixel high.
QWidget* divider(QWidget* parent, int indent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(indent, 0, 0, 0);
    auto* fill = new QWidget(line);
    fill->setAutoFillBackground(true);
    QPalette palette = fill->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kDivider));
    fill->setPalette(palette);
    layout->addWidget(fill);
    return line;
}

// The pixmap has twice the asked size and a pixel ratio of 2: an 18 px icon is drawn on 36 by 36
// pixels but laid out as 18.
QIcon glyphIcon(SheetGlyph glyph, QRgb color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSheetGlyph(painter, QRectF(0, 0, size, size), glyph, AppTheme::color(color));
    return QIcon(pixmap);
}

}  // namespace

// |onClose| may be empty; its callers check before the call. The left panel and the stack are
// built before the watchers and apply methods, which use their widgets unchecked.
ProfileSheetContent::ProfileSheetContent(engine::ProviderContainer& container,
                                         std::function<void()> onClose, VersionSource versionSource,
                                         QWidget* parent)
    : engine::ConsumerWidget(parent, &container),
      onClose_(std::move(onClose)),
      versionSource_(std::move(versionSource)) {
    setObjectName(QStringLiteral("ProfileSheet"));
    // Without a focus policy the sheet could not take the keyboard focus by click or Tab, and
    // keyPressEvent() would depend on a child passing Escape up.
    setFocusPolicy(Qt::StrongFocus);
    KeyboardTap::enterPressesButtons(this);
    if (!versionSource_) versionSource_ = [] { return appVersionText(); };

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // menuItems() runs inside this call, before stack_ is set. That works because it merely stores
    // the actions; none is run until a row is tapped.
    layout->addWidget(buildLeftPanel());
    auto* line = new QWidget(this);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, AppTheme::color(AppTheme::kDivider));
    line->setPalette(linePalette);
    layout->addWidget(line);
    // The root panel holds no page and is the placeholder that applyTexts() retranslates; pages
    // from the menu are pushed above it.
    stack_ = new SheetPageStack(new ProfileRightPanel(nullptr), this);
    layout->addWidget(stack_, 1);

    watch(authProvider, [this](const AuthState&) { applyUser(); });
    watch(localeProvider, [this](const AppLocale&) { applyTexts(); });
    watch(i18nRevisionProvider, [this](const int&) { applyTexts(); });
    applyUser();
    applyTexts();
    // The version is read after the first frame.
    QTimer::singleShot(0, this, [this] { readVersion(); });
}

// Stacks header, user card, menu, sign-out button and footer. The menu's scroll area is the one
// item with a stretch, so in a short window the menu shrinks and scrolls while the rest keeps its
// height.
QWidget* ProfileSheetContent::buildLeftPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("profileSheetLeft"));
    panel->setFixedWidth(kLeftPanelWidth);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kSurface));
    panel->setPalette(palette);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, kPanelPadding, 0, kPanelPadding);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    // The right margin is 8 px smaller because the 18 px cross sits 7 px inside its 32 px button;
    // this puts the cross itself about as far from the edge as the other content.
    header->setContentsMargins(kPanelPadding, 0, kPanelPadding - 8, 0);
    title_ = new PlainLabel(QLatin1String(kProductName), panel);
    title_->setFont(AppTheme::font(kHeaderTitleSize, QFont::Bold));
    header->addWidget(title_, 1);
    close_ = new QPushButton(panel);
    close_->setObjectName(QStringLiteral("profileSheetClose"));
    close_->setFlat(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setIcon(glyphIcon(SheetGlyph::close, AppTheme::kTextBody, kCloseIconSize));
    close_->setIconSize(QSize(kCloseIconSize, kCloseIconSize));
    close_->setFixedSize(32, 32);
    // An icon button of the panel: without its own background it would wear the theme's raised
    // blue, on which the grey cross hardly shows.
    close_->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 6px; }"
                       "QPushButton:hover { background: %1; }")
            .arg(AppTheme::color(AppTheme::kHoverFill).name()) +
        KeyboardTap::focusFrameSheet(QStringLiteral("QPushButton")));
    connect(close_, &QPushButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    header->addWidget(close_);
    column->addLayout(header);
    column->addSpacing(kSectionGap);

    userCard_ = new QWidget(panel);
    userCard_->setObjectName(QStringLiteral("profileSheetUserCard"));
    userCard_->setCursor(Qt::PointingHandCursor);
    userCard_->installEventFilter(this);
    auto* card = new QHBoxLayout(userCard_);
    card->setContentsMargins(kPanelPadding, 8, kPanelPadding, 8);
    card->setSpacing(kCardGap);
    avatar_ =
        new AvatarWidget(QString(), std::nullopt, kAvatarSize, AvatarShape::circle, userCard_);
    card->addWidget(avatar_);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    name_ = new PlainLabel(userCard_);
    name_->setObjectName(QStringLiteral("profileSheetName"));
    name_->setFont(AppTheme::font(kNameSize, QFont::DemiBold));
    detail_ = new PlainLabel(userCard_);
    detail_->setObjectName(QStringLiteral("profileSheetDetail"));
    detail_->setFont(AppTheme::font(kDetailSize));
    detail_->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::color(AppTheme::kTextTertiary).name()));
    names->addStretch();
    names->addWidget(name_);
    names->addWidget(detail_);
    names->addStretch();
    card->addLayout(names, 1);
    column->addWidget(userCard_);
    column->addSpacing(kCardGap);
    column->addWidget(divider(panel, 0));

    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("profileSheetMenu"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                       "QScrollBar::handle:vertical { background: #D0D3D9; border-radius: 3px;"
                       " min-height: 32px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                       " { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                       " { background: transparent; }"));
    auto* menu = new QWidget(scroll);
    menu->setAutoFillBackground(true);
    menu->setPalette(palette);
    menuLayout_ = new QVBoxLayout(menu);
    menuLayout_->setContentsMargins(8, 4, 8, 4);
    menuLayout_->setSpacing(0);
    // This first list decides how many rows exist. Later lists replace the rows' contents through
    // setItem() and add or remove none, so menuItems() has to return the same ids in the same
    // order each time.
    const std::vector<SheetMenuItem> items = menuItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) menuLayout_->addWidget(divider(menu, kMenuDividerIndent));
        auto* row = new SheetItem(items[i], false, menu);
        connect(row, &SheetItem::tapped, this, [this](int id) { tap(id); });
        menuLayout_->addWidget(row);
        rows_.push_back(row);
    }
    menuLayout_->addStretch();
    scroll->setWidget(menu);
    column->addWidget(scroll, 1);

    column->addSpacing(kCardGap);
    logout_ = new QPushButton(panel);
    logout_->setObjectName(QStringLiteral("profileSheetLogout"));
    logout_->setCursor(Qt::PointingHandCursor);
    logout_->setFixedHeight(kLogoutHeight);
    logout_->setFont(AppTheme::font(AppTheme::kButtonTextSize));
    const QString red = AppTheme::color(AppTheme::kError).name();
    logout_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; "
                                          "border-radius: %2px; background: transparent; }"
                                          "QPushButton:hover { background: #FEF0F0; }")
                               .arg(red)
                               .arg(AppTheme::kButtonRadius));
    connect(logout_, &QPushButton::clicked, this, [this] { logout(); });
    auto* logoutRow = new QHBoxLayout;
    logoutRow->setContentsMargins(kPanelPadding, 0, kPanelPadding, 0);
    logoutRow->addWidget(logout_);
    column->addLayout(logoutRow);
    column->addSpacing(kCardGap);

    footer_ = new PlainLabel(panel);
    footer_->setObjectName(QStringLiteral("profileSheetFooter"));
    footer_->setAlignment(Qt::AlignCenter);
    footer_->setFont(AppTheme::font(kFooterSize));
    footer_->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::color(AppTheme::kTextTertiary).name()));
    column->addWidget(footer_);
    return panel;
}

// Builds the whole list anew with the texts, language label and version_ of this moment, which is
// how a language change reaches the rows.
std::vector<SheetMenuItem> ProfileSheetContent::menuItems() {
    // Lambdas below capture this reference, which binds them to the container and not to the local
    // name. They stay valid after the return as long as the container lives.
    engine::ProviderContainer& providers = container();
    auto text = [](const char* key) { return app::tr(QLatin1String(key)); };
    // Wraps a page factory in an action, so the page is created at the tap and not when the list
    // is built; otherwise each applyTexts() would make a set of pages nobody shows. |build| is
    // copied because the parameter ends with this call.
    auto push = [this](std::function<QWidget*()> build) {
        return [this, build] { pushPage(build()); };
    };
    return {
        {kEditProfile, SheetGlyph::person, AppTheme::color(kBlue), text("profile.editTitle"),
         std::nullopt, push([&providers] { return screens::profileEditPage(providers); })},
        {kRecordings, SheetGlyph::videoCollection, AppTheme::color(kPurple),
         text("profile.recordings"), text("profile.recordingsSub"),
         push([&providers] { return screens::recordingListPage(providers, true, false); })},
        {kDeviceTest, SheetGlyph::devices, AppTheme::color(kTeal), text("profile.deviceTest"),
         text("profile.deviceTestSub"),
         push([&providers] { return screens::deviceTestPage(providers); })},
        {kNotifications, SheetGlyph::bell, AppTheme::color(kOrange), text("profile.notifications"),
         std::nullopt, push([&providers] { return screens::notificationSettingsPage(providers); })},
        {kPrivacy, SheetGlyph::shield, AppTheme::color(kGreen), text("profile.privacy"),
         text("profile.changePasswordSub"),
         push([&providers] { return screens::changePasswordPage(providers); })},
        {kLockPassword, SheetGlyph::lock, AppTheme::color(kIndigo), text("profile.lockPassword"),
         text("profile.lockPasswordSub"),
         [this, &providers] { screens::showLockPinDialog(this, providers); }},
        {kLanguage, SheetGlyph::globe, AppTheme::color(kSky), text("settings.language"),
         currentLanguageLabel(),
         push([&providers] { return new LanguageSettingsPage(providers); })},
        {kGeneral, SheetGlyph::gear, AppTheme::color(kGrey), text("settings.general"), std::nullopt,
         push([&providers] { return new GeneralSettingsPage(providers); })},
        {kClearChatHistory, SheetGlyph::deleteSweep, AppTheme::color(kRed),
         text("profile.clearChatHistory"), text("profile.clearChatHistorySub"),
         [this, &providers] { screens::confirmClearChatHistory(this, providers); }},
        {kVersion, SheetGlyph::info, AppTheme::color(kBlue), text("profile.version"),
         profile_sheet::versionSubtitle(version_), [this] { showAbout(); }},
        {kCheckUpdate, SheetGlyph::systemUpdate, AppTheme::color(kGreen),
         text("profile.checkUpdate"), std::nullopt,
         [this, &providers] { checkUpdateManually(this, providers); }},
    };
}

SheetItem* ProfileSheetContent::menuRow(int id) const {
    for (SheetItem* row : rows_)
        if (row->item().id == id) return row;
    return nullptr;
}

// Selects the row with |id|, unselects the others and runs the action last, so the mark is set
// before a page or dialog opens. Rows that only open a dialog are marked too. An id without a row
// clears every mark and runs nothing.
void ProfileSheetContent::tap(int id) {
    selectedId_ = id;
    SheetItem* chosen = nullptr;
    for (SheetItem* row : rows_) {
        row->setSelected(row->item().id == id);
        if (row->item().id == id) chosen = row;
    }
    if (chosen && chosen->item().onTap) chosen->item().onTap();
}

void ProfileSheetContent::pushPage(QWidget* page) {
    if (!stack_ || !page) return;
    stack_->push(new ProfileRightPanel(page));
}

// Keeps the row widgets and swaps their items, so their signal connections last. title_ is left
// out since it holds the product name, and the user card since its fallbacks "?" and "-" need no
// translation.
void ProfileSheetContent::applyTexts() {
    logout_->setText(app::tr(QStringLiteral("profile.logout")));
    footer_->setText(profile_sheet::footer(version_));
    const std::vector<SheetMenuItem> items = menuItems();
    for (size_t i = 0; i < items.size() && i < rows_.size(); ++i) rows_[i]->setItem(items[i]);
    // The cast gives null if the root is some other widget. Only the root is retranslated here;
    // pages above it are not reached.
    if (auto* placeholder = qobject_cast<ProfileRightPanel*>(stack_->root()))
        placeholder->retranslate();
}

// The state is read from the container, so the method serves both the watcher and the first fill
// in the constructor. The detail line is hidden when empty, which also frees its space in the
// card.
void ProfileSheetContent::applyUser() {
    const std::optional<UserModel> user = container().readState(authProvider).user;
    avatar_->setName(profile_sheet::displayName(user, QStringLiteral("?")));
    avatar_->setUrl(user ? std::optional<QString>(user->avatarUrl) : std::nullopt);
    name_->setText(profile_sheet::displayName(user, QStringLiteral("-")));
    const QString detail = profile_sheet::departmentAndRole(user);
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

// Runs from the zero timer set in the constructor. Until then version_ is empty; applyTexts()
// afterwards refreshes both places that show it, the footer and the version row.
void ProfileSheetContent::readVersion() {
    version_ = versionWithoutBuild(versionSource_());
    applyTexts();
}

QString ProfileSheetContent::currentLanguageLabel() {
    return profile_sheet::currentLanguageLabel(container().readState(localeProvider),
                                               I18n::instance().lang());
}

// Closes the sheet before signing out, and closing may destroy it. That is why the container
// reference is taken at the top and why nothing after onClose_ goes through a member. The
// container has to outlive the coroutine.
QCoro::Task<void> ProfileSheetContent::logout() {
    QPointer<ProfileSheetContent> self(this);
    engine::ProviderContainer& providers = container();
    const QString title = app::tr(QStringLiteral("profile.logout"));
    const QString content = app::tr(QStringLiteral("profile.logoutConfirm"));
    const QString confirm = app::tr(QStringLiteral("common.confirm"));
    ConfirmDialogOptions options;
    options.danger = true;
    const std::optional<bool> answer =
        co_await showConfirmDialog(this, title, content, confirm, options);
    // A refusal, a dialog ended without an answer and a sheet destroyed during the wait all stop
    // here, without signing out.
    if (answer != true || !self) co_return;
    // The sheet goes first; nothing of it is touched after this.
    if (self->onClose_) self->onClose_();
    AuthNotifier& auth = providers.read(authProvider);
    co_await auth.logout();
}

// Takes the full text from the source, because version_ has dropped what follows the '+': with
// "4.0.11+86", buildNumberOf() gets the whole text and the first argument of the version line is
// "4.0.11".
QCoro::Task<void> ProfileSheetContent::showAbout() {
    QPointer<ProfileSheetContent> self(this);
    const QString text = versionSource_();
    const QString line = profile_sheet::aboutVersionLine(versionWithoutBuild(text),
                                                         QString::number(buildNumberOf(text)));
    const QString body =
        line + QStringLiteral("\n\n") + app::tr(QStringLiteral("profile.aboutDesc"));
    const QString close = app::tr(QStringLiteral("common.close"));
    ConfirmDialogOptions options;
    options.showCancel = false;
    const QString name = QLatin1String(kProductName);
    co_await showConfirmDialog(this, name, body, close, options);
}

// Escape closes the sheet and returns at once, since the callback may have destroyed it; the event
// stays accepted, so no parent handles it again. Without a callback Escape goes to the base class
// like other keys.
void ProfileSheetContent::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && onClose_) {
        onClose_();
        return;
    }
    engine::ConsumerWidget::keyPressEvent(event);
}

// A release of any button on the card ends here, though the left one alone opens the edit page. It
// calls pushPage() directly instead of tap(), so a row marked before stays marked.
bool ProfileSheetContent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == userCard_ && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            pushPage(screens::profileEditPage(container()));  // marks no row
        return true;
    }
    return engine::ConsumerWidget::eventFilter(watched, event);
}

void ProfileSheetContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::color(AppTheme::kSurface));
}

}  // namespace app
