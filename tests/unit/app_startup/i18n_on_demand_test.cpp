// Start-up loads the packs of the current language and of the fallback only; the others come in
// when they become current, without a screen ever seeing the fallback's text in between.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "core/i18n/i18n.h"
#include "engine/storage/preference_store.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;

// Writes one pack to a file named after its language code, creating the directory when needed. A
// failed ASSERT returns from this helper only: the failure is recorded, but the calling test
// carries on.
void writePack(const QString& dir, const QString& code, const QJsonObject& pack) {
    QDir().mkpath(dir);
    QFile file(QDir(dir).filePath(code + ".json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(pack).toJson());
}

// Sorted so that comparing with a literal list does not depend on the container's key order.
QStringList sortedKeys(const I18n::Packs& packs) {
    QStringList keys = packs.keys();
    keys.sort();
    return keys;
}

class I18nOnDemand : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(assets_.isValid());
        ASSERT_TRUE(support_.isValid());
        // The instance is shared by the whole process, so whatever an earlier test loaded or
        // configured is dropped before the new directories are set.
        i18n().reset();
        i18n().setBuiltinPackDir(assets_.path());
        i18n().setSupportDir(support_.path());
        // Reads the member at the time of the call, so a test changes the system language just by
        // assigning systemLocale_.
        i18n().setSystemLocaleSource([this] { return systemLocale_; });
        // The same key has a different text in each language, so the value of tr("greet") tells
        // which pack answered.
        const char* greetings[][2] = {{"zh", "你好"}, {"en", "Hello"}, {"de", "Hallo"},
                                      {"fr", "Bonjour"}, {"it", "Ciao"}, {"ru", "Привет"}};
        for (const auto& [code, text] : greetings)
            writePack(assets_.path(), QString::fromLatin1(code), {{"greet", QString::fromUtf8(text)}});
        prefs_ = engine::PreferenceStore::inMemory();
    }
    void TearDown() override {
        i18n().reset();
        // The installed callback captures this fixture and must be replaced before the fixture is
        // destroyed.
        i18n().setSystemLocaleSource({});
    }
    static I18n& i18n() { return I18n::instance(); }
    QString cacheDir() const { return QDir(support_.path()).filePath("i18n"); }
    void init(const QString& system) {
        systemLocale_ = system;
        await(i18n().init(prefs_, system));
    }

    QTemporaryDir assets_;
    QTemporaryDir support_;
    QString systemLocale_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
};

TEST_F(I18nOnDemand, StartLoadsOnlyTheCurrentLanguageAndTheFallback) {
    const struct {
        const char* system;
        QStringList loaded;
    } cases[] = {
        {"en-US", {"en", "zh"}},
        {"zh-CN", {"zh"}},
        {"ja-JP", {"zh"}},  // unsupported: the fallback is the language
    };
    for (const auto& c : cases) {
        // Drops the packs of the previous row; otherwise "en" from the first row could still be
        // counted in the second.
        i18n().reset();
        init(QString::fromLatin1(c.system));
        EXPECT_EQ(sortedKeys(i18n().builtinPacks()), c.loaded) << c.system;
    }
}

TEST_F(I18nOnDemand, AChosenLanguageIsLoadedBeforeItBecomesCurrent) {
    // Differs from the built-in "Hallo" on purpose: reading "Servus" later proves that the cached
    // pack wins over the built-in one.
    writePack(cacheDir(), "de", {{"greet", "Servus"}});
    init("en-US");
    ASSERT_EQ(tr("greet"), "Hello");

    await(i18n().setLocale("de"));
    EXPECT_EQ(tr("greet"), "Servus");  // the downloaded pack of the new language, read from the cache
    await(i18n().setLocale("it"));
    EXPECT_EQ(tr("greet"), "Ciao");
    await(i18n().setLocale("de"));  // loaded once, kept
    EXPECT_EQ(tr("greet"), "Servus");
}

TEST_F(I18nOnDemand, ASystemLanguageChangeShowsTheNewLanguageAtOnce) {
    init("en-GB");
    systemLocale_ = "fr-FR";
    // There is nothing to await here and the text is checked on the next line, so the new pack
    // must be loaded by the time this call returns.
    ASSERT_TRUE(i18n().handleSystemLocaleChanged());
    EXPECT_EQ(tr("greet"), "Bonjour");
    systemLocale_ = "ru-RU";
    ASSERT_TRUE(i18n().handleSystemLocaleChanged());
    EXPECT_EQ(tr("greet"), QString::fromUtf8("Привет"));
}

}  // namespace
}  // namespace app
