/*
 * Tests translation lookup, the choice of language, downloaded packs, error texts and the shipped
 * language files. The fixture points the process-wide I18n object at two temporary folders, one
 * holding built-in packs and one holding the download cache, and feeds it a system locale that a
 * test can change midway. A test writes its packs and stored choice first, then calls init(), then
 * reads texts through tr(). Since the I18n object outlives each test, the fixture resets it both
 * before and after. Tests of static functions and of the shipped packs need none of this and run
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "core/i18n/app_locale.h"
#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "engine/storage/preference_store.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;

// Creates missing parent folders first, because opening a file for writing does not create them. A
// failed ASSERT returns from this helper alone, so the calling test records the failure but runs
// on. The bytes reach the disk when f is destroyed at the end.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The file name is the language code plus ".json", so code "en" gives en.json directly in dir. A
// second call with the same code replaces the pack.
void writePack(const QString& dir, const QString& code, const QJsonObject& pack) {
    writeFile(QDir(dir).filePath(code + ".json"), QJsonDocument(pack).toJson());
}

// A translation engine over packs in temporary folders, with an in-memory preference store.
class I18nTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs against an unusable
        // folder.
        ASSERT_TRUE(assets_.isValid());
        ASSERT_TRUE(support_.isValid());
        // Clears what an earlier test in the same process left in the shared object, such as its
        // packs and revision, before the new folders are set.
        i18n().reset();
        i18n().setBuiltinPackDir(assets_.path());
        i18n().setSupportDir(support_.path());
        // The lambda reads systemLocale_ at the time of the call, so a test can assign that field
        // later and have handleSystemLocaleChanged() see the new value.
        i18n().setSystemLocaleSource([this] { return systemLocale_; });
        prefs_ = engine::PreferenceStore::inMemory();
    }
    void TearDown() override {
        i18n().reset();
        // Drops the lambda, which holds a pointer to this fixture and would dangle once the
        // fixture is destroyed.
        i18n().setSystemLocaleSource({});
    }

    static I18n& i18n() { return I18n::instance(); }
    // The folder is not created by the fixture; it appears when a test writes a pack there or a
    // download is cached. One test relies on its absence.
    QString cacheDir() const { return QDir(support_.path()).filePath("i18n"); }
    // Keeps systemLocale_ in step with the value handed to init(), so the later reads through the
    // locale source start from the same locale. With nullopt the field keeps its previous value.
    void init(std::optional<QString> systemLocale) {
        if (systemLocale) systemLocale_ = *systemLocale;
        await(i18n().init(prefs_, systemLocale));
    }

    // Plays the part of the shipped packs, while support_ is the writable folder above the cache.
    // Both are deleted from disk with the fixture.
    QTemporaryDir assets_;
    QTemporaryDir support_;
    QString systemLocale_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
};

// The keys are spread over four packs so that each one stops at a known step: "both" has three
// candidates and the downloaded English one wins, while "remoteZhOnly" passes three packs before
// the downloaded Chinese one answers. An empty text counts as absent, so "emptyEverywhereButZh"
// goes past the downloaded English pack and ends at the built-in Chinese "zh".
TEST_F(I18nTest, LookupFallsBackInOrder) {
    writePack(assets_.path(), "zh",
              {{"both", "zh-builtin"},
               {"zhOnly", "仅中文"},
               {"zhBoth", "zh-builtin-wins"},
               {"emptyEverywhereButZh", "zh"}});
    writePack(
        assets_.path(), "en",
        {{"both", "en-builtin"}, {"enOnly", "en-builtin-only"}, {"emptyRemote", "en-builtin"}});
    writePack(cacheDir(), "en",
              {{"both", "en-remote"}, {"emptyRemote", ""}, {"emptyEverywhereButZh", ""}});
    writePack(cacheDir(), "zh", {{"remoteZhOnly", "zh-remote"}, {"zhBoth", "zh-remote"}});
    init(QStringLiteral("en-US"));
    ASSERT_EQ(i18n().lang(), "en");

    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"both", "en-remote"},          // downloaded pack of the current language
        {"emptyRemote", "en-builtin"},  // an empty downloaded text falls through
        {"enOnly", "en-builtin-only"},  // built-in pack of the current language
        {"zhOnly", "仅中文"},           // built-in Chinese
        {"zhBoth", "zh-builtin-wins"},  // built-in Chinese before downloaded Chinese
        {"remoteZhOnly", "zh-remote"},  // downloaded Chinese
        {"emptyEverywhereButZh", "zh"}, {"missing.key", "missing.key"},  // the key itself
    };
    // The member and the free function tr() must agree. Expected texts are decoded as UTF-8
    // because some hold Chinese characters.
    for (const Case& c : cases) {
        EXPECT_EQ(i18n().tr(c.key), QString::fromUtf8(c.expected)) << c.key;
        EXPECT_EQ(tr(c.key), QString::fromUtf8(c.expected)) << c.key;
    }
    // A key found nowhere is still treated as a template, so its {0} is filled in.
    EXPECT_EQ(tr("missing.{0}", {"x"}), "missing.x");
}

// SetUp leaves the engine reset and this test never calls init(), so texts asked for early in a
// run come back as their keys instead of failing, with arguments filled in.
TEST_F(I18nTest, BeforeInitKeysComeBackWithArguments) {
    EXPECT_EQ(tr("auth.loginFailed"), "auth.loginFailed");
    EXPECT_EQ(tr("a {0}", {1}), "a 1");
}

// Inserted text is stepped over: for "{0}-{1}" with "{1}" and "z", {0} becomes the literal "{1}"
// and the scan goes on behind it, giving "{1}-z", where replacing index by index would give "z-z".
// The number is read whole, so {10} takes the eleventh argument rather than {1} followed by a 0. A
// placeholder without a matching argument stays as written, surplus arguments are dropped, and
// forms such as {01}, { 0}, {} or an unclosed {0 are plain text.
TEST(I18nSubstitute, NumberedArgumentsInOnePass) {
    struct Case {
        const char* text;
        QVariantList args;
        const char* expected;
    };
    const Case cases[] = {
        {"{1}/{0}/{1}", {5, "b"}, "b/5/b"},
        {"{1}/{0}/{1}", {}, "{1}/{0}/{1}"},
        {"{0}", {"a", "extra", 3}, "a"},
        {"{0} {1} {2}", {"x"}, "x {1} {2}"},
        {"{0}-{1}", {"{1}", "z"}, "{1}-z"},  // an argument's own text is not scanned again
        {"{0}", {"{0}"}, "{0}"},
        {"{01} { 0} {} {0", {"a"}, "{01} { 0} {} {0"},
        {"{10}{1}", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"}, "ten1"},
        {"{{0}}", {"x"}, "{x}"},
        {"{0}%", {2.5}, "2.5%"},
        {"{0}", {true}, "true"},
        {"文本{0}", {"中"}, "文本中"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(I18n::substitute(QString::fromUtf8(c.text), c.args),
                  QString::fromUtf8(c.expected))
            << c.text;
    }
}

// A supported choice wins outright: "fr" stays "fr" on an English system. Any other choice falls
// to the system locale, of which the part before "-" or "_" counts, whatever its case:
// "zh_Hans_CN" gives "zh" and "DE" gives "de". If that language is unsupported, empty or absent,
// the result is Chinese.
TEST(I18nResolve, ChoiceAndSystemLocale) {
    struct Case {
        const char* code;
        std::optional<QString> system;
        const char* expected;
    };
    const Case cases[] = {
        {"system", QStringLiteral("en-US"), "en"},
        {"system", QStringLiteral("zh_Hans_CN"), "zh"},
        {"system", QStringLiteral("DE"), "de"},
        {"system", QStringLiteral("ru-RU"), "ru"},
        {"system", QStringLiteral("pt_BR"), "zh"},
        {"system", QStringLiteral(""), "zh"},
        {"system", std::nullopt, "zh"},
        {"fr", QStringLiteral("en-US"), "fr"},
        {"ja", QStringLiteral("it_IT"), "it"},
        {"EN", QStringLiteral("de-DE"), "de"},  // codes compare exactly
    };
    for (const Case& c : cases) {
        EXPECT_EQ(I18n::resolve(c.code, c.system), c.expected)
            << c.code << " " << c.system.value_or("<none>").toStdString();
    }
}

// The stored code and the language in use are separate values. init() keeps "ja" as code()
// although it is unsupported, and takes the language from the system, here "fr". Because code() is
// not literally "system", a later system change is refused, even though fromCode() maps "ja" to
// the system choice. The preference has to be stored before init() reads it.
TEST_F(I18nTest, UnknownStoredChoiceIsKeptAndFollowsTheSystemOnce) {
    await(prefs_->setString("app_locale", "ja"));
    init(QStringLiteral("fr_FR"));
    EXPECT_EQ(i18n().code(), "ja");
    EXPECT_EQ(i18n().lang(), "fr");
    EXPECT_EQ(AppLocale::fromCode(i18n().code()), AppLocale::system);
    systemLocale_ = "de-DE";
    EXPECT_FALSE(i18n().handleSystemLocaleChanged());  // not "system", so not followed
}

// Unlike an unsupported code found in the store, one passed to setLocale() is replaced: "ja" is
// saved as "system" and the language returns to "en" from the system locale. The revision rises by
// one for each call, three in all, even for the last call, which changes neither code nor
// language.
TEST_F(I18nTest, SetLocaleStoresTheChoiceAndRaisesTheRevision) {
    init(QStringLiteral("en-US"));
    const int start = i18n().revision();

    await(i18n().setLocale("de"));
    EXPECT_EQ(i18n().code(), "de");
    EXPECT_EQ(i18n().lang(), "de");
    EXPECT_EQ(prefs_->getString("app_locale"), "de");

    await(i18n().setLocale("ja"));  // unsupported: the system choice
    EXPECT_EQ(i18n().code(), "system");
    EXPECT_EQ(i18n().lang(), "en");
    EXPECT_EQ(prefs_->getString("app_locale"), "system");

    await(i18n().setLocale("system"));  // same language: the revision still moves
    EXPECT_EQ(i18n().revision(), start + 3);
}

// The return value tells whether the language changed. The move from zh to en returns true and
// raises the revision by one; asking again with the same locale returns false and leaves the
// revision alone. Once "fr" is chosen, a new system locale has no effect.
TEST_F(I18nTest, SystemLanguageChangeIsFollowedOnlyForTheSystemChoice) {
    init(QStringLiteral("zh-CN"));
    ASSERT_EQ(i18n().lang(), "zh");
    const int start = i18n().revision();
    systemLocale_ = "en-GB";
    EXPECT_TRUE(i18n().handleSystemLocaleChanged());
    EXPECT_EQ(i18n().lang(), "en");
    EXPECT_FALSE(i18n().handleSystemLocaleChanged());
    EXPECT_EQ(i18n().revision(), start + 1);

    await(i18n().setLocale("fr"));
    systemLocale_ = "de";
    EXPECT_FALSE(i18n().handleSystemLocaleChanged());
    EXPECT_EQ(i18n().lang(), "fr");
}

TEST_F(I18nTest, DownloadedPackIsUsedAtOnceAndCachedForTheNextRun) {
    writePack(assets_.path(), "en", {{"greet", "Hello"}});
    init(QStringLiteral("en"));
    const int start = i18n().revision();

    // The new texts must be visible as soon as the call completes, without another init(). The
    // number 3 is turned into the text "3", and the revision goes up once for the whole pack, not
    // once per text.
    await(i18n().applyRemotePack("en", QJsonObject{{"greet", "Hi there"}, {"count", 3}}));
    EXPECT_EQ(tr("greet"), "Hi there");
    EXPECT_EQ(tr("count"), "3");
    EXPECT_EQ(i18n().revision(), start + 1);
    EXPECT_TRUE(QFile::exists(QDir(cacheDir()).filePath("en.json")));
    EXPECT_EQ(i18n().remotePackPath("en"), QDir(cacheDir()).filePath("en.json"));

    // Stands in for a restart. reset() keeps the folder settings, which are not set again here, so
    // "Hi there" instead of the built-in "Hello" can come only from the cached file.
    i18n().reset();
    init(QStringLiteral("en"));
    EXPECT_EQ(tr("greet"), "Hi there");
}

// A downloaded text that drops or adds a placeholder would show a raw {n} or lose a value: it is
// ignored and the built-in text kept, both when installed and when read back from the cache.
TEST_F(I18nTest, DownloadedTextWithOtherPlaceholdersKeepsTheBuiltinOne) {
    writePack(assets_.path(), "zh", {{"zhOnly", "共 {0} 条"}});
    writePack(assets_.path(), "en",
              {{"same", "{0} of {1}"},
               {"dropped", "{0} of {1}"},
               {"added", "Done"},
               {"renumbered", "{0} new"},
               {"plain", "Hello"}});
    init(QStringLiteral("en"));
    const QJsonObject remote{
        {"same", "{1}: {0}"},       // reordered, repeated placeholders are fine
        {"dropped", "{0} total"},   // loses {1}
        {"added", "Done in {0}"},   // gains {0}
        {"renumbered", "{1} new"},  // another index
        {"plain", "Hi"},
        {"zhOnly", "{0} {1} items"},  // against the Chinese text it stands in for
        {"serverOnly", "{3}"}};       // nothing built in to keep
    // With the arguments "a" and "b", "{1}: {0}" gives "b: a", while "dropped" shows the built-in
    // "a of b". "renumbered" has one placeholder on both sides but with another index, so the
    // built-in "{0} new" wins and gives "a new". "zhOnly" has no English built-in text and is
    // checked against the Chinese one. "serverOnly" is accepted with nothing to compare, and its
    // {3} stays raw since there is no fourth argument.
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"same", "b: a"}, {"dropped", "a of b"}, {"added", "Done"},     {"renumbered", "a new"},
        {"plain", "Hi"},  {"zhOnly", "共 a 条"}, {"serverOnly", "{3}"},
    };
    // The order matters: the first pass installs the pack and writes the cache, which the second
    // pass reads back after a reset. The same answers are expected from both.
    for (const bool fromCache : {false, true}) {
        if (fromCache) {
            i18n().reset();
            init(QStringLiteral("en"));
        } else {
            await(i18n().applyRemotePack("en", remote));
        }
        for (const auto& c : cases) {
            EXPECT_EQ(tr(c.key, {"a", "b"}), QString::fromUtf8(c.expected))
                << c.key << " cached " << fromCache;
        }
    }
}

// The code becomes part of a file name, so an unsupported one must be turned away before anything
// is written. Joined to the cache folder, "../evil" would name evil.json one level up, in the
// support folder, which is why that path is checked too. The missing cache folder also shows that
// init() does not create it.
TEST_F(I18nTest, DownloadedPackForAnUnknownLanguageIsIgnored) {
    init(QStringLiteral("en"));
    const int start = i18n().revision();
    await(i18n().applyRemotePack("../evil", QJsonObject{{"k", "v"}}));
    await(i18n().applyRemotePack("ja", QJsonObject{{"k", "v"}}));
    EXPECT_EQ(i18n().revision(), start);
    EXPECT_TRUE(i18n().remotePacks().isEmpty());
    EXPECT_FALSE(QDir(cacheDir()).exists());
    EXPECT_FALSE(QFile::exists(QDir(support_.path()).filePath("evil.json")));
}

TEST_F(I18nTest, FailedCacheWriteStillInstallsThePack) {
    // With a plain file in its place the folder cannot be created, so saving en.json fails. The
    // pack must still work in memory for this run and raise the revision.
    writeFile(cacheDir(), "a file where the folder should be");
    init(QStringLiteral("en"));
    const int start = i18n().revision();
    await(i18n().applyRemotePack("en", QJsonObject{{"greet", "Hi"}}));
    EXPECT_EQ(tr("greet"), "Hi");
    EXPECT_EQ(i18n().revision(), start + 1);
}

// Covers text that is not JSON, valid JSON whose root is an array, and an object cut short. init()
// must complete in spite of them, and lookup then ends at the key.
TEST_F(I18nTest, BrokenPacksAreEmpty) {
    writeFile(QDir(assets_.path()).filePath("zh.json"), "not json");
    writeFile(QDir(assets_.path()).filePath("en.json"), "[\"a\"]");
    writeFile(QDir(cacheDir()).filePath("en.json"), "{");
    init(QStringLiteral("en"));
    EXPECT_TRUE(i18n().builtinPacks().value("zh").isEmpty());
    EXPECT_TRUE(i18n().builtinPacks().value("en").isEmpty());
    EXPECT_TRUE(i18n().remotePacks().value("en").isEmpty());
    EXPECT_EQ(tr("k"), "k");
}

// Null turns into the word "null", not into an empty text, and nested arrays and objects become
// compact JSON. A root that is not an object, or empty input, gives an empty pack rather than an
// error.
TEST(I18nParse, ValuesBecomeText) {
    const I18n::Pack pack = I18n::parse(R"({"s": "t", "n": 5, "r": 1.5, "b": false, "z": null,
                                            "a": [1, 2], "o": {"x": 1}})");
    EXPECT_EQ(pack.value("s"), "t");
    EXPECT_EQ(pack.value("n"), "5");
    EXPECT_EQ(pack.value("r"), "1.5");
    EXPECT_EQ(pack.value("b"), "false");
    EXPECT_EQ(pack.value("z"), "null");
    EXPECT_EQ(pack.value("a"), "[1,2]");
    EXPECT_EQ(pack.value("o"), R"({"x":1})");
    EXPECT_TRUE(I18n::parse("42").isEmpty());
    EXPECT_TRUE(I18n::parse("").isEmpty());
}

// The shipped packs: same keys in every language, no empty text, same placeholders as Chinese.
TEST(BuiltinPacks, EveryLanguageCoversTheChinesePack) {
    // The packs are read from the source tree, so the variable must hold its root when the tests
    // run. Without it the path starts at /app and the files are not found.
    const QString dir = qEnvironmentVariable("QUENLO_SOURCE_DIR") + "/app/assets/i18n";
    auto load = [&](const QString& code) {
        QFile f(QDir(dir).filePath(code + ".json"));
        // ASSERT cannot be used in a lambda that returns a value. A file that does not open
        // therefore gives an empty pack, and for Chinese the ASSERT below then ends the test.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << code.toStdString();
        return I18n::parse(f.readAll());
    };
    const I18n::Pack zh = load("zh");
    ASSERT_FALSE(zh.isEmpty());
    // Comparing the packs with each other would not notice a key removed from all of them at once;
    // this list does.
    const QStringList required{
        "common.cancel",     "common.networkError", "common.retry",      "auth.loginFailed",
        "auth.loginNoToken", "auth.noUserInfo",     "auth.updateFailed", "auth.uploadFailed",
        "auth.changeFailed", "err.unknown",         "err.20001",         "err.20002",
        "err.20004",         "err.20005",           "err.20006",         "settings.languageSystem",
        "tray.minimizedHint"};
    for (const QString& key : required) EXPECT_TRUE(zh.contains(key)) << key.toStdString();

    const QRegularExpression placeholder(R"(\{\d+\})");
    // Sorting lets a translation reorder its placeholders, while repeats still count: "{1} {0}"
    // matches "{0} {1}", but "{0} {0}" does not match "{0}".
    auto placeholders = [&](const QString& text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) found << it.next().captured();
        found.sort();
        return found;
    };
    for (const QString& code : I18n::supportedLanguages()) {
        const I18n::Pack pack = load(code);
        // Comparing whole key sets catches both a missing key and an extra one.
        EXPECT_EQ(QSet<QString>(pack.keyBegin(), pack.keyEnd()),
                  QSet<QString>(zh.keyBegin(), zh.keyEnd()))
            << code.toStdString();
        for (auto it = pack.cbegin(); it != pack.cend(); ++it) {
            EXPECT_FALSE(it.value().isEmpty())
                << code.toStdString() << " " << it.key().toStdString();
            EXPECT_EQ(placeholders(it.value()), placeholders(zh.value(it.key())))
                << code.toStdString() << " " << it.key().toStdString();
        }
    }
}

// "Forgot PIN" signs out but keeps the PIN (the lock asks for it again after the next sign-in):
// every pack says so, and none offers signing out as the way past the PIN.
TEST(BuiltinPacks, TheForgotPinQuestionSaysTheSamePinIsAskedAgain) {
    const QString dir = qEnvironmentVariable("QUENLO_SOURCE_DIR") + "/app/assets/i18n";
    const std::pair<const char*, const char*> cases[] = {
        {"zh", "同一个密码"},   {"en", "the same PIN"},  {"ru", "тот же PIN"},
        {"fr", "le même code"}, {"it", "lo stesso PIN"}, {"de", "dieselbe PIN"},
    };
    for (const auto& [code, saying] : cases) {
        QFile f(QDir(dir).filePath(QLatin1String(code) + ".json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << code;
        // A pack without this key gives an empty text, which contains none of the phrases, so a
        // missing question fails as well.
        const QString text = I18n::parse(f.readAll()).value("lock.forgotPinConfirm");
        EXPECT_TRUE(text.contains(QString::fromUtf8(saying))) << code << ": " << text.toStdString();
    }
}

// Codes must match exactly. Unlike resolve(), which reduces a system locale to its language,
// fromCode() strips no region and ignores no case, so "zh_CN" and "EN" both give the system
// choice, as does an empty code.
TEST(AppLocale, FromCode) {
    struct Case {
        const char* code;
        AppLocale expected;
    };
    const Case cases[] = {
        {"system", AppLocale::system}, {"zh", AppLocale::zh},        {"en", AppLocale::en},
        {"ru", AppLocale::ru},         {"fr", AppLocale::fr},        {"it", AppLocale::it},
        {"de", AppLocale::de},         {"", AppLocale::system},      {"EN", AppLocale::system},
        {"ja", AppLocale::system},     {"zh_CN", AppLocale::system},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLocale::fromCode(QString(c.code)), c.expected) << c.code;
}

// values() begins with the system choice, while selectable() leaves it out, hence seven codes but
// six labels. The system choice has no locale of its own. The size is asserted before the list is
// indexed, and the first and last entries follow the order of the codes.
TEST(AppLocale, ChoicesInOrder) {
    QStringList codes;
    for (AppLocale l : AppLocale::values()) codes << l.code();
    EXPECT_EQ(codes, QStringList({"system", "zh", "en", "ru", "fr", "it", "de"}));
    QStringList labels;
    for (AppLocale l : AppLocale::selectable()) labels << l.label();
    EXPECT_EQ(labels,
              QStringList({"中文", "English", "Русский", "Français", "Italiano", "Deutsch"}));
    EXPECT_FALSE(AppLocale(AppLocale::system).locale());
    const QList<QLocale> locales = AppLocale::supportedLocales();
    ASSERT_EQ(locales.size(), 6);
    EXPECT_EQ(locales[0].language(), QLocale::Chinese);
    EXPECT_EQ(locales[5].language(), QLocale::German);
}

// The pack text for "err." plus the code comes first, then the server's message, then
// "err.unknown". A message that is absent, empty or exactly "success" is passed over; the
// comparison is case-sensitive, so "Success" is shown. errMessage() takes no pack argument and
// reads the shared engine, so the packs are written and init() is called first.
TEST_F(I18nTest, ErrMessageRules) {
    writePack(assets_.path(), "zh", {{"err.20001", "未登录"}, {"err.unknown", "未知错误"}});
    init(QStringLiteral("zh"));
    struct Case {
        int code;
        std::optional<QString> message;
        const char* expected;
    };
    const Case cases[] = {
        {20001, QStringLiteral("token missing"), "未登录"},  // the pack text wins
        {20001, std::nullopt, "未登录"},
        {31337, QStringLiteral("quota exceeded"), "quota exceeded"},
        {31337, QStringLiteral(""), "未知错误"},
        {31337, std::nullopt, "未知错误"},
        {31337, QStringLiteral("success"), "未知错误"},
        {31337, QStringLiteral("Success"), "Success"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errMessage(c.code, c.message), QString::fromUtf8(c.expected)) << c.code;
    }
}

}  // namespace
}  // namespace app
