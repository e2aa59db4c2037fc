// Language packs from the test server: which entries are fetched, what gets installed, what is
// recorded, and that the screens show the new texts.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/storage/server_config.h"
#include "core/update/i18n_update_service.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "features/profile/pages/general_settings_page.h"
#include "features/profile/widgets/settings_page_frame.h"
#include "tests/server/i18n_api.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using testing_support::await;
using testserver::Script;

// Stands for the package path of whichever language, so a count over it covers all codes.
const QString kPackagePattern = QStringLiteral("/public/i18n/packages/{code}");

// Both texts come from one argument, so each pack a test publishes can be told apart by its
// settings.general value.
QJsonObject pack(const QString& general) {
    return QJsonObject{{"settings.general", general}, {"settings.msgSound", general + " sound"}};
}

class I18nUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.listen());
        ASSERT_TRUE(support_.isValid());
        // The address of the test server is stored before ServerConfig is built over the same
        // preferences.
        await(prefs_->setString(QLatin1String(ServerConfig::kHostKey), server_.hostWithPort()));
        config_ = std::make_unique<ServerConfig>(prefs_);
        // I18n is one object for the whole process. It is reset before use so that texts from an
        // earlier test cannot leak in, and its folders and locale are set before init runs.
        I18n& i18n = I18n::instance();
        i18n.reset();
        i18n.setBuiltinPackDir(testing_support::sourcePath(QUENLO_I18N_DIR));
        i18n.setSupportDir(support_.path());
        i18n.setSystemLocaleSource([] { return QStringLiteral("en_US"); });
        await(i18n.init(prefs_, QStringLiteral("en_US")));
        service_ = std::make_unique<I18nUpdateService>(*config_, i18n);
    }

    void TearDown() override {
        // The service was built over the I18n singleton, so it goes before the singleton is reset.
        service_.reset();
        I18n::instance().reset();
        I18n::instance().setSystemLocaleSource({});
    }

    // True means that at least one pack was put to use, even if a later entry failed or the pack
    // could not be saved.
    bool run() { return await(service_->checkAndUpdate()); }
    int packageRequests() const { return server_.requestCount("GET", kPackagePattern); }
    std::optional<QString> storedVersion(const QString& code) const {
        return prefs_->getString(I18nUpdateService::versionKey(code));
    }
    // Reads the pack from its file on disk, apart from the texts I18n holds in memory. If the file
    // cannot be opened the result is an empty pack.
    I18n::Pack cachedPack(const QString& code) const {
        QFile file(I18n::instance().remotePackPath(code));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return I18n::parse(file.readAll());
    }
    // A good "en" pack of version 1, installed and recorded.
    void installGoodEnglishPack() {
        server_.i18n().publish(QStringLiteral("en"), QStringLiteral("1"), pack("Good"));
        ASSERT_TRUE(run());
        ASSERT_EQ(storedVersion(QStringLiteral("en")), QStringLiteral("1"));
        // Later counts start from zero, without the requests of this installation. A failed
        // assertion in this helper ends only the helper, and the calling test goes on.
        server_.clearRequests();
    }

    testserver::TestServer server_;
    QTemporaryDir support_;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::unique_ptr<ServerConfig> config_;
    std::unique_ptr<I18nUpdateService> service_;
};

TEST_F(I18nUpdateTest, ANewerPackIsInstalledCachedRecordedAndShown) {
    engine::ProviderContainer container;
    // The page is built before the update, so the title checked at the end shows that an open page
    // changes its text, not just that a new page picks it up.
    GeneralSettingsPage page(container);
    EXPECT_EQ(page.frame()->title(), "General");

    server_.i18n().publish(QStringLiteral("en"), QStringLiteral("2"), pack("Server general"));
    EXPECT_TRUE(run());
    EXPECT_EQ(storedVersion(QStringLiteral("en")), QStringLiteral("2"));
    EXPECT_EQ(cachedPack(QStringLiteral("en")).value("settings.general"), "Server general");
    // The pack requests go out without a token.
    for (const testserver::RestRequest& request : server_.requests())
        EXPECT_TRUE(request.header("Authorization").isEmpty()) << request.path.toStdString();

    // What the start-up caller does on true.
    container.read(i18nRevisionProvider).bump();
    // Runs pending events, so that a refresh posted to the event loop has reached the page before
    // the title is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(page.frame()->title(), "Server general");

    // The same version again: nothing is fetched.
    EXPECT_FALSE(run());
    // The requests were not cleared, so the one package request is that of the first run.
    EXPECT_EQ(packageRequests(), 1);
}

// Each row built by the helper spoils one field of an otherwise good entry, so that field alone
// explains the skip.
TEST_F(I18nUpdateTest, EntriesThatAreSkippedFetchNothing) {
    struct Case {
        const char* name;
        QJsonArray languages;
        std::optional<QString> storedEnglish;
    };
    const QJsonObject enabledEnglish{{"code", "en"}, {"version", "5"}, {"enabled", true}};
    // Copies the good entry and replaces one field, or removes it when the value is Undefined. So
    // with("version", 3) keeps the code and the enabled flag and changes only the version.
    auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject entry = enabledEnglish;
        if (value.isUndefined())
            entry.remove(QLatin1String(key));
        else
            entry.insert(QLatin1String(key), value);
        return QJsonArray{entry};
    };
    // Versions are compared as text, so the number 3 equals a stored "3". Only a boolean true
    // enables an entry; 1 and "true" do not. Codes containing path parts are refused before they
    // can reach a request path or a file name.
    const Case cases[] = {
        {"empty list", QJsonArray{}, std::nullopt},
        {"version already stored", QJsonArray{enabledEnglish}, QStringLiteral("5")},
        {"number 3 equals stored text 3", with("version", 3), QStringLiteral("3")},
        {"enabled 1", with("enabled", 1), std::nullopt},
        {"enabled text", with("enabled", "true"), std::nullopt},
        {"enabled missing", with("enabled", QJsonValue::Undefined), std::nullopt},
        {"unsupported ja", with("code", "ja"), std::nullopt},
        {"code with a path", with("code", "../en"), std::nullopt},
        {"code with a separator", with("code", "en/../../x"), std::nullopt},
        {"code null", with("code", QJsonValue::Null), std::nullopt},
        {"version missing", with("version", QJsonValue::Undefined), std::nullopt},
        {"version an object", with("version", QJsonObject{{"v", 1}}), std::nullopt},
        {"element not an object", QJsonArray{QStringLiteral("en"), 7}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the version left by the case before, which could otherwise be the reason for a
        // skip.
        await(prefs_->remove(I18nUpdateService::versionKey(QStringLiteral("en"))));
        if (c.storedEnglish)
            await(prefs_->setString(I18nUpdateService::versionKey(QStringLiteral("en")),
                                    *c.storedEnglish));
        server_.i18n().setLanguages(c.languages);
        // A good package stands ready, so an entry that was wrongly accepted would be fetched and
        // installed, and both checks below would notice.
        server_.i18n().setPackageData(QStringLiteral("en"), QJsonObject{{"content", pack("X")}});
        server_.clearRequests();
        EXPECT_FALSE(run());
        EXPECT_EQ(packageRequests(), 0);
    }
}

TEST_F(I18nUpdateTest, AnOlderServerVersionIsInstalledToo) {
    // With "9" stored and 8 on the server the pack is still installed. What counts is that the
    // versions differ, not which is higher, so a server can take a pack back. The number 8 is
    // recorded as the text "8".
    await(prefs_->setString(I18nUpdateService::versionKey(QStringLiteral("en")), "9"));
    server_.i18n().publish(QStringLiteral("en"), 8, pack("Older"));
    EXPECT_TRUE(run());
    EXPECT_EQ(storedVersion(QStringLiteral("en")), QStringLiteral("8"));
}

// A pack is taken whole or not at all: one value that is not text, or one empty key, refuses it.
// Refused and broken replies must leave the installed pack as it was.
TEST_F(I18nUpdateTest, ABadPackageNeverReplacesTheGoodPack) {
    installGoodEnglishPack();
    struct Case {
        const char* name;
        // A case sets either this or the script: a well-formed reply with odd data, or a reply
        // that replaces the server's own.
        std::optional<QJsonValue> data;  // the package reply's data
        std::optional<Script> script;
    };
    const Case cases[] = {
        {"empty content", QJsonObject{{"content", QJsonObject{}}}, std::nullopt},
        {"a value that is not text", QJsonObject{{"content", QJsonObject{{"settings.general", 5}}}},
         std::nullopt},
        {"an empty key", QJsonObject{{"content", QJsonObject{{"", "x"}}}}, std::nullopt},
        {"content a list", QJsonObject{{"content", QJsonArray{"a"}}}, std::nullopt},
        {"content missing", QJsonObject{{"version", "2"}}, std::nullopt},
        {"data a list", QJsonArray{}, std::nullopt},
        {"refused", std::nullopt, Script::reply(10004, QStringLiteral("no"))},
        {"cut short", std::nullopt,
         Script().withRawBody(R"({"code":0,"message":"success","data":{"content":{"settings.ge)")},
        {"server error", std::nullopt, Script::status(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's script is dropped first, then version 2 is published and only then
        // spoiled. Version 2 differs from the recorded 1, so the package is asked for in every
        // case.
        server_.clearScripts();
        server_.i18n().publish(QStringLiteral("en"), QStringLiteral("2"), pack("Bad"));
        if (c.data) server_.i18n().setPackageData(QStringLiteral("en"), *c.data);
        if (c.script) server_.script("GET", kPackagePattern, *c.script);
        EXPECT_FALSE(run());
        // Three places must still hold the good pack: the recorded version, the file on disk and
        // the texts in memory.
        EXPECT_EQ(storedVersion(QStringLiteral("en")), QStringLiteral("1"));
        EXPECT_EQ(cachedPack(QStringLiteral("en")).value("settings.general"), "Good");
        EXPECT_EQ(I18n::instance().tr(QStringLiteral("settings.general")), "Good");
    }
}

TEST_F(I18nUpdateTest, AFailureMidListKeepsWhatWasInstalledBefore) {
    server_.i18n().publish(QStringLiteral("zh"), QStringLiteral("1"), pack("Chinese"));
    server_.i18n().publish(QStringLiteral("en"), QStringLiteral("1"), pack("English"));
    server_.i18n().publish(QStringLiteral("de"), QStringLiteral("1"), pack("Deutsch"));
    // Scripts the full path of "en" and not the pattern, so that "zh" before it and "de" after it
    // would be served normally.
    server_.script("GET", QStringLiteral("/public/i18n/packages/en"), Script::dropConnection());

    // The run goes through the list in order. "zh" is installed, the dropped connection at "en"
    // ends the run, and "de" is not even requested. The answer is still true because the texts did
    // change.
    EXPECT_TRUE(run());
    EXPECT_EQ(storedVersion(QStringLiteral("zh")), QStringLiteral("1"));
    EXPECT_EQ(storedVersion(QStringLiteral("en")), std::nullopt);
    EXPECT_EQ(storedVersion(QStringLiteral("de")), std::nullopt);
    EXPECT_EQ(server_.requestCount("GET", QStringLiteral("/public/i18n/packages/de")), 0);
}

TEST_F(I18nUpdateTest, AFailedLanguageListInstallsNothing) {
    struct Case {
        const char* name;
        Script script;
    };
    // Every failure counts the same, from a refusal code to a reply that is not JSON or no reply
    // at all: the run answers false and does not throw.
    const Case cases[] = {
        {"refused", Script::reply(10001, QStringLiteral("no"))},
        {"data not a list", Script().withData(QJsonObject{{"en", "1"}})},
        {"server error", Script::status(503)},
        {"not JSON", Script().withRawBody("<html>")},
        {"connection dropped", Script::dropConnection()},
    };
    // A good pack is on offer throughout, so only the broken list can be what keeps it from being
    // installed.
    server_.i18n().publish(QStringLiteral("en"), QStringLiteral("1"), pack("English"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clearScripts();
        server_.clearRequests();
        server_.script("GET", QStringLiteral("/public/i18n/languages"), c.script);
        EXPECT_FALSE(run());
        EXPECT_EQ(packageRequests(), 0);
        EXPECT_EQ(storedVersion(QStringLiteral("en")), std::nullopt);
    }
}

TEST_F(I18nUpdateTest, APackThatCouldNotBeSavedIsUsedButNotRecorded) {
    // A file where the cache folder should be: the pack cannot be written.
    QFile blocker(QDir(support_.path()).filePath(QStringLiteral("i18n")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    server_.i18n().publish(QStringLiteral("en"), QStringLiteral("2"), pack("Unsaved"));
    // True although nothing was saved, because the new texts are in use for this session and the
    // caller has to refresh the screens.
    EXPECT_TRUE(run());
    EXPECT_EQ(I18n::instance().tr(QStringLiteral("settings.general")), "Unsaved");
    // Not recorded, so the next start downloads it again.
    EXPECT_EQ(storedVersion(QStringLiteral("en")), std::nullopt);
    // Cleared so that the single request counted below belongs to the second run.
    server_.clearRequests();
    EXPECT_TRUE(run());
    EXPECT_EQ(packageRequests(), 1);
}

}  // namespace
}  // namespace app
