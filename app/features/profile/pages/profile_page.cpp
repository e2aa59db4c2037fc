/*
 * Builds the full-page profile view and turns its clicks into navigation, dialogs and sign-out.
 * The constructor creates the rail, title bar and scrolling column first, then registers watchers
 * that rewrite labels through applyUser() and applyTexts(), which use the widget pointers
 * unchecked. Clicks reach tap(), railNavigate(), logout() or eventFilter(), which hand new pages
 * to the root router or open a dialog. The spec tables and the vectors entries_ and railButtons_
 * share their indexes, so table order, Entry order and build order have to agree.
 */
#include "features/profile/pages/profile_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/i18n/locale_notifier.h"
#include "core/navigation/root_navigator.h"
#include "core/theme/app_theme.h"
#include "core/update/app_build.h"
#include "core/update/check_update_manually.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/screens/screens.h"
#include "features/profile/pages/language_sheet.h"
#include "features/profile/widgets/profile_avatar.h"
#include "features/profile/widgets/profile_setting_item.h"
#include "features/profile/pages/profile_sheet_rules.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr auto kProductName = "Tavrin";
constexpr auto kLoginLocation = "/login";
constexpr int kContentMargin = 16;
constexpr int kGroupGap = 12;
constexpr int kCardPadding = 16;
constexpr int kGroupRadius = 12;
constexpr int kNameSize = 17;
constexpr int kOrganisationSize = 13;
constexpr int kLogoutHeight = 46;
constexpr int kRailIcon = 24;

struct EntrySpec {
    SheetGlyph icon;
    QRgb color;
    const char* title;
    const char* subtitle;  // null for none
};

// In ProfilePage::Entry order.
constexpr EntrySpec kEntries[] = {
    {SheetGlyph::videoCollection, 0xFF7C3AED, "profile.recordings", "profile.recordingsSub"},
    {SheetGlyph::devices, 0xFF0891B2, "profile.deviceTest", "profile.deviceTestSub"},
    {SheetGlyph::bell, 0xFF059669, "profile.notifications", nullptr},
    {SheetGlyph::globe, 0xFF2563EB, "settings.language", nullptr},
    {SheetGlyph::shield, 0xFFD97706, "profile.privacy", "profile.changePasswordSub"},
    {SheetGlyph::lock, 0xFF7C3AED, "profile.lockPassword", "profile.lockPasswordSub"},
    {SheetGlyph::deleteSweep, 0xFFDC2626, "profile.clearChatHistory",
     "profile.clearChatHistorySub"},
    {SheetGlyph::info, 0xFF64748B, "profile.version", nullptr},
    {SheetGlyph::systemUpdate, 0xFF0891B2, "profile.checkUpdate", nullptr},
};
// The second group starts at kVersion, so entries 0 to 6 fill the first panel and 7 and 8 the
// second. An entry inserted before kVersion joins the first group by itself, provided kEntries
// gets its row at the same position.
constexpr int kFirstGroupSize = ProfilePage::kVersion;

struct RailSpec {
    SheetGlyph icon;
    const char* label;
};
// The position in this table is the index that railNavigate() switches on, so reordering rows here
// means reordering its cases too.
constexpr RailSpec kRail[] = {
    {SheetGlyph::person, "profile.title"},
    {SheetGlyph::videoCollection, "profile.recordings"},
    {SheetGlyph::bell, "profile.notifications"},
    {SheetGlyph::gear, "profile.privacy"},
};

// Cuts the text at the first '+': "4.0.11+86" becomes "4.0.11", while text without a '+' comes
// back whole and empty text stays empty.
QString versionWithoutBuild(const QString& text) {
    return text.section(u'+', 0, 0);
}

// Paints at twice the logical size with a device pixel ratio of 2, so a 24 px glyph gets 48 by 48
// real pixels and stays sharp on dense screens, while the painter still works in coordinates from
// 0 to 24.
QIcon glyphIcon(SheetGlyph glyph, QColor color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSheetGlyph(painter, QRectF(0, 0, size, size), glyph, color);
    return QIcon(pixmap);
}

// A white rounded panel; the settings groups and the user card.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kGroupRadius, kGroupRadius);
        p.fillPath(path, AppTheme::color(AppTheme::kCard));
    }
};

QWidget* verticalLine(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kDivider));
    line->setPalette(palette);
    return line;
}

}  // namespace

ProfilePage::ProfilePage(engine::ProviderContainer& container, VersionSource versionSource,
                         QWidget* parent)
    : engine::ConsumerWidget(parent, &container), versionSource_(std::move(versionSource)) {
    setObjectName(QStringLiteral("ProfilePage"));
    // Calling an empty std::function throws, so the fallback is set once here and later calls need
    // no check.
    if (!versionSource_) versionSource_ = [] { return appVersionText(); };

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildRail());
    railLine_ = verticalLine(this);
    outer->addWidget(railLine_);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    titleBar_ = new QWidget(this);
    titleBar_->setProperty(AppTheme::kRoleProperty, AppTheme::kRoleTopBar);
    titleBar_->setFixedHeight(AppTheme::kTopBarHeight);
    auto* bar = new QHBoxLayout(titleBar_);
    title_ = new PlainLabel(titleBar_);
    title_->setProperty(AppTheme::kRoleProperty, AppTheme::kRoleTopBarTitle);
    title_->setFont(AppTheme::font(AppTheme::kTopBarTitleSize, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);
    bar->addWidget(title_);
    right->addWidget(titleBar_);
    right->addWidget(buildContent(), 1);
    outer->addLayout(right, 1);

    // A sign-in change touches the user card alone. A locale change or a new revision of the texts
    // goes through applyTexts(), which ends in applyUser() because the signed-out name is a
    // translated text.
    watch(authProvider, [this](const AuthState&) { applyUser(); });
    watch(localeProvider, [this](const AppLocale&) { applyTexts(); });
    watch(i18nRevisionProvider, [this](const int&) { applyTexts(); });
    applyUser();
    applyTexts();
    applyLayout();
    // The version is read once the page is on screen.
    QTimer::singleShot(0, this, [this] {
        // Until this runs, version_ is empty and the version row is filled from that; the second
        // applyTexts() puts the real value in. With the page as context object, the timer's call
        // is dropped if the page is destroyed first.
        version_ = versionWithoutBuild(versionSource_());
        applyTexts();
    });
}

// Creates one button per kRail row and leaves the labels blank, since applyTexts() sets them by
// the same index. Icon and label colours are fixed here: button 0 keeps the primary colour, as it
// stands for this page.
QWidget* ProfilePage::buildRail() {
    rail_ = new QWidget(this);
    rail_->setObjectName(QStringLiteral("profileRail"));
    rail_->setMinimumWidth(kRailMinWidth);
    rail_->setAutoFillBackground(true);
    QPalette palette = rail_->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kSurface));
    rail_->setPalette(palette);
    auto* column = new QVBoxLayout(rail_);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(8);
    for (int i = 0; i < int(std::size(kRail)); ++i) {
        auto* button = new QToolButton(rail_);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumWidth(kRailMinWidth - 8);
        const QColor color = AppTheme::color(i == 0 ? AppTheme::kPrimary : AppTheme::kRailUnselected);
        button->setIcon(glyphIcon(kRail[i].icon, color, kRailIcon));
        button->setIconSize(QSize(kRailIcon, kRailIcon));
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: %2px; border: none;"
                                             " padding: 6px 0; }")
                                  .arg(color.name())
                                  .arg(AppTheme::kRailLabelSize));
        connect(button, &QToolButton::clicked, this, [this, i] { railNavigate(i); });
        column->addWidget(button, 0, Qt::AlignHCenter);
        railButtons_.push_back(button);
    }
    column->addStretch();
    return rail_;
}

QWidget* ProfilePage::buildContent() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("profileContent"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kPageBackground));
    page->setPalette(palette);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(kContentMargin, kContentMargin, kContentMargin, kContentMargin);
    auto* columnBox = new QWidget(page);
    columnBox->setMaximumWidth(kMaxContentWidth);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGroupGap);
    // The column's stretch of 100 claims the width first, up to kMaxContentWidth; the two
    // zero-stretch spacers then share what is left and centre it. On a 1000 px page the margins
    // leave 968, the column takes 640 and each side gets 164.
    centre->addStretch();
    centre->addWidget(columnBox, 100);
    centre->addStretch();

    card_ = new Panel(columnBox);
    card_->setObjectName(QStringLiteral("profileCard"));
    card_->setCursor(Qt::PointingHandCursor);
    card_->installEventFilter(this);
    auto* cardRow = new QHBoxLayout(card_);
    cardRow->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    cardRow->setSpacing(14);
    avatar_ = new ProfileAvatar(card_);
    cardRow->addWidget(avatar_);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    name_ = new PlainLabel(card_);
    name_->setObjectName(QStringLiteral("profileName"));
    name_->setFont(AppTheme::font(kNameSize, QFont::Bold));
    organisation_ = new PlainLabel(card_);
    organisation_->setObjectName(QStringLiteral("profileOrganisation"));
    organisation_->setFont(AppTheme::font(kOrganisationSize));
    organisation_->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::color(AppTheme::kTextTertiary).name()));
    // Equal stretches above and below keep the name centred beside the avatar, also when
    // applyUser() hides the second line.
    names->addStretch();
    names->addWidget(name_);
    names->addWidget(organisation_);
    names->addStretch();
    cardRow->addLayout(names, 1);
    auto* chevron = new PlainLabel(card_);
    chevron->setPixmap(glyphIcon(SheetGlyph::chevronRight, AppTheme::color(AppTheme::kTextDisabled),
                                 ProfileSettingItem::kChevronSize)
                           .pixmap(ProfileSettingItem::kChevronSize));
    cardRow->addWidget(chevron);
    column->addWidget(card_);

    // Builds one panel with the rows from |from| up to but not including |to|. Rows are appended
    // to entries_, so the calls have to cover the range from 0 in rising order without gaps for
    // entries_[i] to be the row of Entry i.
    auto group = [&](int from, int to) {
        auto* panel = new Panel(columnBox);
        auto* rows = new QVBoxLayout(panel);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        for (int i = from; i < to; ++i) {
            auto* item = new ProfileSettingItem(kEntries[i].icon, QColor(kEntries[i].color), panel);
            item->setObjectName(QStringLiteral("profileEntry%1").arg(i));
            item->setDivider(i + 1 < to);
            connect(item, &QAbstractButton::clicked, this, [this, i] { tap(Entry(i)); });
            rows->addWidget(item);
            entries_.push_back(item);
        }
        column->addWidget(panel);
    };
    group(0, kFirstGroupSize);
    group(kFirstGroupSize, kEntryCount);

    logout_ = new QPushButton(columnBox);
    logout_->setObjectName(QStringLiteral("profileLogout"));
    logout_->setCursor(Qt::PointingHandCursor);
    logout_->setFixedHeight(kLogoutHeight);
    const QColor red(kLogoutColor);
    logout_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1;"
                                          " border-radius: %2px; background: white;"
                                          " font-size: 15px; }"
                                          "QPushButton:hover { background: #FEF0F0; }")
                               .arg(red.name())
                               .arg(AppTheme::kButtonRadius));
    // The returned task is dropped here. A QCoro task starts at once and goes on without its
    // handle, so logout() itself has to cope with the page vanishing meanwhile.
    connect(logout_, &QPushButton::clicked, this, [this] { logout(); });
    column->addSpacing(8);
    column->addWidget(logout_);
    column->addStretch();
    scroll->setWidget(page);
    return scroll;
}

void ProfilePage::applyTexts() {
    title_->setText(app::tr(QStringLiteral("profile.title")));
    for (int i = 0; i < int(railButtons_.size()); ++i)
        railButtons_[i]->setText(app::tr(QLatin1String(kRail[i].label)));
    for (int i = 0; i < kEntryCount; ++i) {
        const EntrySpec& spec = kEntries[i];
        entries_[i]->setTitle(app::tr(QLatin1String(spec.title)));
        entries_[i]->setSubtitle(spec.subtitle ? std::optional(app::tr(QLatin1String(spec.subtitle)))
                                               : std::nullopt);
    }
    // This has to follow the loop: kEntries has no subtitle key for the language row, so the loop
    // has just reset it to none.
    entries_[kLanguage]->setSubtitle(profile_sheet::currentLanguageLabel(
        container().readState(localeProvider), I18n::instance().lang()));
    entries_[kVersion]->setTrailing(profile_sheet::versionSubtitle(version_));
    logout_->setText(app::tr(QStringLiteral("profile.logout")));
    applyUser();
}

// Reads the state from the container instead of taking it from the watcher, so applyTexts() can
// call it too. The fallback handed over for the avatar is "?", for the label it is the translated
// signed-out text.
void ProfilePage::applyUser() {
    const std::optional<UserModel> user = container().readState(authProvider).user;
    avatar_->set(profile_sheet::displayName(user, QStringLiteral("?")),
                 user ? std::optional<QString>(user->avatarUrl) : std::nullopt);
    name_->setText(profile_sheet::displayName(user, app::tr(QStringLiteral("profile.notLoggedIn"))));
    const QString organisation = profile_sheet::departmentAndRole(user);
    organisation_->setText(organisation);
    organisation_->setVisible(!organisation.isEmpty());
}

// isHidden() looks at the rail's own flag. isVisible() would be false until the whole window is
// shown, even with the rail switched on.
bool ProfilePage::showsRail() const {
    return !rail_->isHidden();
}

// Shows either the rail with its line or the title bar, never both: at a window width of 720 the
// rail, at 719 the title bar. It runs from the constructor too, where window() may still be the
// page itself, so resizeEvent() and showEvent() repeat it.
void ProfilePage::applyLayout() {
    // The whole window decides, not the part of it the page fills.
    const bool wide = window()->width() >= kRailWidth;
    rail_->setVisible(wide);
    railLine_->setVisible(wide);
    titleBar_->setVisible(!wide);
}

// Takes over |page| in either case: it goes to the router, or is deleted when no root router is
// mounted, so that it does not leak. Callers must not use the pointer afterwards.
void ProfilePage::push(QWidget* page) {
    engine::Router* router = mountedRootRouter();
    if (!router) {
        delete page;
        return;
    }
    router->pushPage(page, engine::Transition::fade());
}

// |index| is a position in kRail. The highlight does not move, because the destinations open as
// pushed pages or a dialog and this page stays destination 0.
void ProfilePage::railNavigate(int index) {
    engine::ProviderContainer& providers = container();
    switch (index) {
        case 1:
            push(screens::recordingListPage(providers, true, false));
            break;
        case 2:
            push(screens::notificationSettingsPage(providers));
            break;
        case 3:
            screens::showLockPinDialog(this, providers);
            break;
        default:
            break;  // the profile is already shown
    }
}

void ProfilePage::tap(Entry entry) {
    engine::ProviderContainer& providers = container();
    switch (entry) {
        case kRecordings:
            push(screens::recordingListPage(providers, true, false));
            break;
        case kDeviceTest:
            push(screens::deviceTestPage(providers));
            break;
        case kNotifications:
            push(screens::notificationSettingsPage(providers));
            break;
        case kLanguage:
            showLanguagePicker();
            break;
        case kPrivacy:
            push(screens::changePasswordPage(providers));
            break;
        case kLockPassword:
            screens::showLockPinDialog(this, providers);
            break;
        case kClearChatHistory:
            screens::confirmClearChatHistory(this, providers);
            break;
        case kVersion:
            showAbout();
            break;
        case kCheckUpdate:
            checkUpdateManually(this, providers);
            break;
        case kEntryCount:
            break;
    }
}

void ProfilePage::showLanguagePicker() {
    LanguageSheet::open(this, container());
}

// Asks, signs out, then goes to the login page, in that order. The page can be destroyed during
// either wait, so |self| is tested after each one, and the container reference is taken before the
// first so that it is not fetched through a dead page. The container itself has to outlive the
// coroutine.
QCoro::Task<void> ProfilePage::logout() {
    QPointer<ProfilePage> self(this);
    engine::ProviderContainer& providers = container();
    ConfirmDialogOptions options;
    options.danger = true;
    const std::optional<bool> answer = co_await showConfirmDialog(
        this, app::tr(QStringLiteral("profile.logout")),
        app::tr(QStringLiteral("profile.logoutConfirm")), app::tr(QStringLiteral("common.confirm")),
        options);
    // Comparing the optional with true treats a dialog that ended without an answer like a
    // refusal.
    if (answer != true || !self) co_return;
    co_await providers.read(authProvider).logout();
    if (!self) co_return;
    if (engine::Router* router = mountedRootRouter()) router->go(QLatin1String(kLoginLocation));
}

// Reads the source again instead of using version_, which has lost its build part and is empty
// until the start timer fires. No member is used after the wait, so unlike logout() it needs no
// guard pointer.
QCoro::Task<void> ProfilePage::showAbout() {
    const QString text = versionSource_();
    const QString version = versionWithoutBuild(text);
    // Without package information there is nothing to show.
    if (version.isEmpty()) co_return;
    const QString body =
        profile_sheet::aboutVersionLine(version, QString::number(buildNumberOf(text))) +
        QStringLiteral("\n\n") + app::tr(QStringLiteral("profile.aboutDesc"));
    ConfirmDialogOptions options;
    options.showCancel = false;
    co_await showConfirmDialog(this, QLatin1String(kProductName), body,
                               app::tr(QStringLiteral("common.close")), options);
}

// Opens the edit page on a left-button release over the card and returns true, which ends that
// event here. Other buttons and other events go on to the base class.
bool ProfilePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        push(screens::profileEditPage(container()));
        return true;
    }
    return engine::ConsumerWidget::eventFilter(watched, event);
}

void ProfilePage::resizeEvent(QResizeEvent* event) {
    applyLayout();
    engine::ConsumerWidget::resizeEvent(event);
}

void ProfilePage::showEvent(QShowEvent* event) {
    applyLayout();
    engine::ConsumerWidget::showEvent(event);
}

void ProfilePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::color(AppTheme::kPageBackground));
}

}  // namespace app
