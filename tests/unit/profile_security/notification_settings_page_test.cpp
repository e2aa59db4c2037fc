/*
 * Opens the notification settings page over an in-memory preference store and checks that its
 * switches show the stored values, or the defaults where nothing is stored, and that clicks are
 * written back. The page gets the store through a callback and reads it only once it is on screen.
 * Tests therefore write their starting values before open() and look at the switches after it.
 */
#include "features/profile/pages/notification_settings_page.h"

#include <gtest/gtest.h>

#include <QTest>

#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "features/profile/widgets/settings_switch.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using Page = NotificationSettingsPage;

class NotificationSettingsPageTest : public ::testing::Test {
protected:
    std::unique_ptr<Page> open() {
        // The callback captures the fixture, so the page must not outlive it; the tests keep the
        // page in a local pointer.
        auto page = std::make_unique<Page>(container_, [this] { return prefs_; });
        page->resize(480, 720);
        page->show();
        QCoreApplication::processEvents();  // the store is read after the first frame
        return page;
    }
    // Reads the store directly, past the page. The result is dereferenced unchecked, so the key
    // must have been written before.
    bool stored(const char* key) const { return *prefs_->getBool(QLatin1String(key)); }

    engine::ProviderContainer container_;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
};

// Nothing is stored here, so the values in the table are the page's own defaults.
TEST_F(NotificationSettingsPageTest, AFreshInstallShowsEverySwitchOnButQuietHours) {
    auto page = open();
    const std::pair<const char*, bool> rows[] = {
        {Page::kMsgKey, true},     {Page::kMsgSoundKey, true},       {Page::kShowDetailKey, true},
        {Page::kMeetingKey, true}, {Page::kMeetingRemindKey, true}, {Page::kNightQuietKey, false},
    };
    for (const auto& [key, on] : rows) {
        SettingsSwitch* toggle = page->switchFor(QLatin1String(key));
        ASSERT_NE(toggle, nullptr) << key;
        EXPECT_EQ(toggle->isChecked(), on) << key;
        EXPECT_TRUE(toggle->isEnabled()) << key;
    }
    EXPECT_EQ(page->switchFor(QLatin1String(Page::kMsgVibrateKey)), nullptr)
        << "a desktop cannot vibrate: no row";
}

TEST_F(NotificationSettingsPageTest, TheStoredValuesShowAndAParentGreysItsChildrenKeepingThem) {
    await(prefs_->setBool(QLatin1String(Page::kMsgSoundKey), false));
    // This key has no row on the page; it is stored so that the test can later see that clicks
    // leave it alone.
    await(prefs_->setBool(QLatin1String(Page::kMsgVibrateKey), false));
    await(prefs_->setBool(QLatin1String(Page::kNightQuietKey), true));
    auto page = open();
    SettingsSwitch* msg = page->switchFor(QLatin1String(Page::kMsgKey));
    SettingsSwitch* sound = page->switchFor(QLatin1String(Page::kMsgSoundKey));
    SettingsSwitch* detail = page->switchFor(QLatin1String(Page::kShowDetailKey));
    EXPECT_FALSE(sound->isChecked());
    EXPECT_TRUE(page->switchFor(QLatin1String(Page::kNightQuietKey))->isChecked());

    // Turning the parent off disables its children without touching their values: sound stays off
    // as stored, detail stays on by default.
    QTest::mouseClick(msg, Qt::LeftButton);
    EXPECT_FALSE(stored(Page::kMsgKey));
    EXPECT_FALSE(sound->isEnabled());
    EXPECT_FALSE(detail->isEnabled());
    EXPECT_FALSE(sound->isChecked()) << "a greyed switch shows its stored value";
    EXPECT_TRUE(detail->isChecked());
    // A disabled widget gets no mouse input in Qt, so this click must change nothing.
    QTest::mouseClick(sound, Qt::LeftButton);
    EXPECT_FALSE(sound->isChecked()) << "a greyed switch cannot be changed";

    // Turning the parent on again gives each child its own value back instead of switching them
    // all on. Detail was never written, so its key must still be absent.
    QTest::mouseClick(msg, Qt::LeftButton);
    EXPECT_TRUE(stored(Page::kMsgKey));
    EXPECT_TRUE(sound->isEnabled());
    EXPECT_FALSE(sound->isChecked());
    EXPECT_TRUE(detail->isChecked());
    EXPECT_FALSE(prefs_->contains(QLatin1String(Page::kShowDetailKey))) << "no other key is written";
    EXPECT_FALSE(stored(Page::kMsgVibrateKey)) << "the hidden switch keeps its value";

    // The meeting switch is a second parent, with the reminder as its child.
    SettingsSwitch* meeting = page->switchFor(QLatin1String(Page::kMeetingKey));
    QTest::mouseClick(meeting, Qt::LeftButton);
    EXPECT_FALSE(stored(Page::kMeetingKey));
    EXPECT_FALSE(page->switchFor(QLatin1String(Page::kMeetingRemindKey))->isEnabled());

    // Another page over the same store shows what was written.
    auto again = open();
    // The first page is still open, so these values can only have come through the shared store.
    EXPECT_FALSE(again->switchFor(QLatin1String(Page::kMsgSoundKey))->isChecked());
    EXPECT_FALSE(again->switchFor(QLatin1String(Page::kMeetingKey))->isChecked());
}

}  // namespace
}  // namespace app
