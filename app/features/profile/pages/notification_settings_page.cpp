/*
 * Shows six notification switches in three cards and keeps them in step with a preference store.
 * values_ holds the current state, value() falls back to a default, and refresh() draws the
 * switches from it, greying those whose parent is off. The page first appears with defaults;
 * _loadSettings() then takes the store from source_ and copies its values in. A click goes through
 * _set(), which updates memory and the display first and leaves saving to the write() coroutine.
 */
#include "features/profile/pages/notification_settings_page.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "engine/router/router.h"
#include "engine/storage/preference_store.h"
#include "features/profile/pages/page_back.h"
#include "features/profile/widgets/settings_card.h"
#include "features/profile/widgets/settings_page_frame.h"
#include "features/profile/widgets/settings_switch.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kTitleSize = 15;
constexpr int kSubtitleSize = 12;
constexpr int kHeadingSize = 12;

QString text(const char* key) {
    return app::tr(QLatin1String(key));
}

}  // namespace

NotificationSettingsPage::NotificationSettingsPage(engine::ProviderContainer& container,
                                                   PreferenceSource preferences, QWidget* parent)
    : engine::ConsumerWidget(parent, &container), source_(std::move(preferences)) {
    setObjectName(QStringLiteral("NotificationSettingsPage"));
    // The source is only kept here and called later, so the store need not exist yet.
    if (!source_) source_ = [] { return I18n::instance().prefs(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Taller than the smallest window: the page scrolls as a whole rather than squeeze its rows
    // over one another.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    frame_ = new SettingsPageFrame(scroll);
    frame_->setTitle(text("profile.notifications"));
    connect(frame_, &SettingsPageFrame::backTapped, this, [this] { leavePage(this); });
    bindEscapeToBack(this, [this] { leavePage(this); });
    scroll->setWidget(frame_);
    layout->addWidget(scroll);

    auto* body = new QWidget(frame_);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A row gives its key, title, subtitle and parent. Sound and detail have kMsgKey as parent, so
    // they are usable only while message notices are on.
    addSection(column, "notify.imSection",
               {{kMsgKey, "notify.msgNotify", "notify.msgNotifySub", nullptr},
                {kMsgSoundKey, "notify.sound", nullptr, kMsgKey},
                {kShowDetailKey, "notify.showDetail", "notify.showDetailSub", kMsgKey}});
    column->addSpacing(kSectionGap);
    addSection(column, "notify.meetingSection",
               {{kMeetingKey, "notify.meetingInvite", "notify.meetingInviteSub", nullptr},
                {kMeetingRemindKey, "notify.meetingRemind", "notify.meetingRemindSub", kMeetingKey}});
    column->addSpacing(kSectionGap);
    addSection(column, "notify.dndSection",
               {{kNightQuietKey, "notify.nightQuiet", "notify.nightQuietSub", nullptr}});
    frame_->addContent(body);

    // Runs after addSection() has registered the switches. The list spells out the order on
    // screen, since switches_ is looked up by key.
    QWidget* previous = nullptr;
    for (const char* key : {kMsgKey, kMsgSoundKey, kShowDetailKey, kMeetingKey, kMeetingRemindKey,
                            kNightQuietKey}) {
        SettingsSwitch* next = switches_.value(QLatin1String(key));
        if (previous) setTabOrder(previous, next);
        previous = next;
    }
    setFocusProxy(switches_.value(QLatin1String(kMsgKey)));
    // With values_ still empty this draws the defaults: all on but night quiet, and no row greyed,
    // as both parents are on.
    refresh();
    // The store is taken after the first frame; until then the defaults show.
    QTimer::singleShot(0, this, [this] { _loadSettings(); });
}

bool NotificationSettingsPage::defaultFor(const QString& key) {
    return key != QLatin1String(kNightQuietKey);
}

// A key without an entry in values_ takes its default, so this works before the store is loaded.
bool NotificationSettingsPage::value(const QString& key) const {
    return values_.value(key, defaultFor(key));
}

SettingsSwitch* NotificationSettingsPage::switchFor(const QString& key) const {
    return switches_.value(key, nullptr);
}

// Builds a heading and a card, and registers each switch by its key so that refresh(), the tab
// order and switchFor() can find it.
void NotificationSettingsPage::addSection(QVBoxLayout* column, const char* headingKey,
                                          std::initializer_list<Row> rows) {
    auto* heading = new PlainLabel(text(headingKey));
    heading->setFont(AppTheme::font(kHeadingSize));
    heading->setStyleSheet(QStringLiteral("color: %1; padding: 0 4px 6px 4px;")
                               .arg(AppTheme::color(AppTheme::kTextTertiary).name()));
    column->addWidget(heading);
    auto* card = new SettingsCard;
    bool first = true;
    for (const Row& r : rows) {
        // Lines go between rows: three rows get two, a single row none.
        if (!first) {
            auto* divider = new QWidget(card);
            divider->setFixedHeight(1);
            divider->setAttribute(Qt::WA_StyledBackground);
            divider->setStyleSheet(QStringLiteral("background: %1; margin-left: %2px;")
                                       .arg(AppTheme::color(AppTheme::kDivider).name())
                                       .arg(SettingsCard::kRowPaddingH));
            card->rows()->addWidget(divider);
        }
        first = false;
        auto* row = new QWidget(card);
        row->setFixedHeight(SettingsCard::kRowHeight);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(SettingsCard::kRowPaddingH, 0, SettingsCard::kRowPaddingH, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Together with the stretch after the texts, this centres one or two lines in the fixed
        // row height.
        texts->addStretch();
        auto* title = new PlainLabel(text(r.titleKey), row);
        title->setFont(AppTheme::font(kTitleSize));
        texts->addWidget(title);
        if (r.subtitleKey) {
            auto* subtitle = new PlainLabel(text(r.subtitleKey), row);
            subtitle->setFont(AppTheme::font(kSubtitleSize));
            subtitle->setStyleSheet(
                QStringLiteral("color: %1;").arg(AppTheme::color(AppTheme::kTextTertiary).name()));
            texts->addWidget(subtitle);
        }
        texts->addStretch();
        rowLayout->addLayout(texts, 1);
        auto* toggle = new SettingsSwitch(row);
        const QString key = QLatin1String(r.key);
        toggle->setObjectName(key);
        toggle->setFocusPolicy(Qt::StrongFocus);
        connect(toggle, &SettingsSwitch::clicked, this, [this, key](bool on) { _set(key, on); });
        rowLayout->addWidget(toggle);
        switches_.insert(key, toggle);
        // A row without a parent has no entry, which refresh() reads as enabled.
        if (r.parentKey) parents_.insert(key, QLatin1String(r.parentKey));
        card->rows()->addWidget(row);
    }
    column->addWidget(card);
}

void NotificationSettingsPage::refresh() {
    for (auto it = switches_.cbegin(); it != switches_.cend(); ++it) {
        // The row's own value is shown even while it is disabled, so a child's setting is kept for
        // when its parent is turned on again.
        it.value()->setChecked(value(it.key()));
        const QString parent = parents_.value(it.key());
        const bool enabled = parent.isEmpty() || value(parent);
        it.value()->setEnabled(enabled);
        // The switch draws the same either way; a greyed row says it waits for its parent.
        QWidget* row = it.value()->parentWidget();
        if (enabled) {
            // Qt deletes the old effect when null takes its place.
            row->setGraphicsEffect(nullptr);
        } else if (!row->graphicsEffect()) {
            // One effect per row: a row that is already dim keeps the one it has.
            auto* dim = new QGraphicsOpacityEffect(row);
            dim->setOpacity(kDisabledOpacity);
            row->setGraphicsEffect(dim);
        }
    }
}

void NotificationSettingsPage::_loadSettings() {
    // Loads once. A source that gives nothing leaves prefs_ empty, so a later call tries again.
    if (prefs_) return;
    prefs_ = source_();
    if (!prefs_) return;
    for (auto it = switches_.cbegin(); it != switches_.cend(); ++it) {
        values_.insert(it.key(), prefs_->getBool(it.key()).value_or(defaultFor(it.key())));
    }
    refresh();
}

void NotificationSettingsPage::_set(const QString& key, bool on) {
    values_.insert(key, on);
    refresh();
    if (!prefs_) _loadSettings();
    // Without a store the choice stays in values_ alone and is not saved.
    if (!prefs_) return;
    // Entered again because loading overwrites values_: with true stored and the switch turned off
    // before the load, the load brings back true and this makes it false again.
    values_.insert(key, on);
    refresh();
    write(key, on);  // memory holds the value at once; the file follows
}

// The key is taken by value because the coroutine can outlast the caller's reference.
QCoro::Task<void> NotificationSettingsPage::write(QString key, bool on) {
    // A share of its own keeps the store alive if the page is destroyed during the save.
    const std::shared_ptr<engine::PreferenceStore> prefs = prefs_;
    try {
        co_await prefs->setBool(key, on);
    } catch (const std::exception& error) {
        // The store keeps the value and saves it with its next write.
        qWarning().noquote() << "[Settings] saving" << key << "failed:" << error.what();
    }
}

}  // namespace app
