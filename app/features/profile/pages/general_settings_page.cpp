/*
 * Builds a one-row settings page whose switch mirrors a boolean kept in the preference store. The
 * constructor lays out the widgets, watches the i18n revision so that applyTexts runs again when
 * it changes, and queues fetchPreferences for the event loop. From then on prefs_ caches the
 * store, and toggle updates msgSound_ and the switch before write saves the value in a coroutine.
 * Both fetchPreferences and toggle ask source_ only while prefs_ is empty, so a store that opens
 * late is picked up by the next tap.
 */
#include "features/profile/pages/general_settings_page.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/theme/app_theme.h"
#include "engine/storage/preference_store.h"
#include "features/profile/widgets/settings_card.h"
#include "features/profile/widgets/settings_page_frame.h"
#include "features/profile/widgets/settings_switch.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kTitleSize = 15;
constexpr int kSubtitleSize = 12;
}  // namespace

GeneralSettingsPage::GeneralSettingsPage(engine::ProviderContainer& container,
                                         PreferenceSource preferences, QWidget* parent)
    : engine::ConsumerWidget(parent, &container), source_(std::move(preferences)) {
    setObjectName(QStringLiteral("GeneralSettingsPage"));
    // An empty source falls back to the store held by I18n, so later calls to source_ need no
    // check.
    if (!source_) source_ = [] { return I18n::instance().prefs(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new SettingsPageFrame(this);
    connect(frame_, &SettingsPageFrame::backTapped, this, &GeneralSettingsPage::closeRequested);
    layout->addWidget(frame_);

    auto* card = new SettingsCard(frame_);
    auto* row = new QWidget(card);
    row->setFixedHeight(SettingsCard::kRowHeight);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(SettingsCard::kRowPaddingH, 0, SettingsCard::kRowPaddingH, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new PlainLabel(row);
    title_->setFont(AppTheme::font(kTitleSize));
    subtitle_ = new PlainLabel(row);
    subtitle_->setFont(AppTheme::font(kSubtitleSize));
    subtitle_->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::color(AppTheme::kTextTertiary).name()));
    texts->addStretch();
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addStretch();
    rowLayout->addLayout(texts, 1);
    switch_ = new SettingsSwitch(row);
    switch_->setObjectName(QStringLiteral("msgSoundSwitch"));
    connect(switch_, &SettingsSwitch::clicked, this, [this](bool on) { toggle(on); });
    rowLayout->addWidget(switch_);
    card->rows()->addWidget(row);
    frame_->addContent(card);

    watch(i18nRevisionProvider, [this](const int&) { applyTexts(); });
    applyTexts();
    // The store comes after the first frame; until then the switch shows off.
    QTimer::singleShot(0, this, [this] { fetchPreferences(); });
}

void GeneralSettingsPage::applyTexts() {
    frame_->setTitle(app::tr(QStringLiteral("settings.general")));
    title_->setText(app::tr(QStringLiteral("settings.msgSound")));
    subtitle_->setText(app::tr(QStringLiteral("settings.msgSoundSub")));
}

void GeneralSettingsPage::fetchPreferences() {
    // A tap may have fetched the store before this queued call runs; returning here leaves the
    // switch as that tap set it.
    if (prefs_) return;
    prefs_ = source_();
    if (!prefs_) return;
    // A key with no stored value counts as off.
    msgSound_ = prefs_->getBool(QLatin1String(kMessageSoundKey)).value_or(false);
    switch_->setChecked(msgSound_);
}

void GeneralSettingsPage::toggle(bool on) {
    msgSound_ = on;
    switch_->setChecked(on);
    if (!prefs_) prefs_ = source_();
    if (!prefs_) return;
    write(on);  // memory holds the value at once; the file follows
}

// toggle drops the returned task, so a failed save has to be handled in here; the switch keeps its
// new position either way.
QCoro::Task<void> GeneralSettingsPage::write(bool on) {
    // This copy lives in the coroutine frame and keeps the store alive across the co_await, even
    // if the page is destroyed meanwhile. No member is touched after the suspension.
    const std::shared_ptr<engine::PreferenceStore> prefs = prefs_;
    const QString key = QLatin1String(kMessageSoundKey);
    try {
        co_await prefs->setBool(key, on);
    } catch (const std::exception& error) {
        // The store keeps the value and saves it with its next write.
        qWarning().noquote() << "[Settings] saving the message sound failed:" << error.what();
    }
}

}  // namespace app
