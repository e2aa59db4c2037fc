#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace engine {
class PreferenceStore;
}

namespace app {

// The translation engine: built-in language packs shipped as assets, and packs downloaded from the
// server (kept in a cache folder across runs). One instance for the whole run.
class I18n {
public:
    using Pack = QHash<QString, QString>;
    using Packs = QHash<QString, Pack>;

    // The supported languages, in order; "zh" is the fallback of every lookup.
    static const QStringList& supportedLanguages();
    static constexpr const char* kFallbackLanguage = "zh";
    static constexpr const char* kSystemCode = "system";
    static constexpr const char* kLocalePreference = "app_locale";

    static I18n& instance();

    I18n(const I18n&) = delete;
    I18n& operator=(const I18n&) = delete;

    // Reads the stored choice, resolves the language against |systemLocale| (such as "zh_Hans_CN"),
    // then loads the built-in and cached downloaded packs of that language and of the fallback;
    // other languages are loaded when they become current. Once per engine, before any screen.
    QCoro::Task<void> init(std::shared_ptr<engine::PreferenceStore> prefs,
                           std::optional<QString> systemLocale);

    // The text of |key| in the current language with {0}, {1} ... replaced by |args|; see tr()
    // below.
    QString tr(const QString& key, const QVariantList& args = {}) const;

    // Stores the user's choice ("system" or a supported code; anything else counts as "system") and
    // re-resolves the language. Always raises the revision.
    QCoro::Task<void> setLocale(QString code);

    // Follows a change of the platform's language while the choice is "system". True when the
    // resolved language changed.
    bool handleSystemLocaleChanged();

    // Installs a downloaded pack for a supported language (others are ignored): in memory at once,
    // then written to the cache folder (a failed write is ignored). Raises the revision. A text
    // whose placeholders differ from the built-in one's is ignored, keeping the built-in text.
    QCoro::Task<void> applyRemotePack(QString code, QJsonObject content);

    // The cache file of a downloaded pack: <application-support folder>/i18n/<code>.json.
    QString remotePackPath(const QString& code) const;

    const QString& code() const { return code_; }
    const QString& lang() const { return lang_; }
    int revision() const { return revision_; }
    const Packs& builtinPacks() const { return builtinPacks_; }
    const Packs& remotePacks() const { return remotePacks_; }
    const std::shared_ptr<engine::PreferenceStore>& prefs() const { return prefs_; }

    // Where the built-in "<code>.json" packs are read from; by default the engine's asset folder.
    void setBuiltinPackDir(QString dir) { builtinPackDir_ = std::move(dir); }
    // The application-support folder holding the "i18n" cache folder; by default the per-user
    // application data folder.
    void setSupportDir(QString dir) { supportDir_ = std::move(dir); }
    // Reports the platform's first locale as text; by default read from the system.
    void setSystemLocaleSource(std::function<QString()> source) {
        systemLocaleSource_ = std::move(source);
    }
    // Back to the state before init (for a fresh engine in the same process and for tests).
    void reset();

    // The language for a choice: a supported code stands; otherwise the system locale's language
    // part when supported, else "zh".
    static QString resolve(const QString& code, const std::optional<QString>& systemLocale);
    // A pack from JSON text; anything but a JSON object gives an empty pack. Values become text.
    static Pack parse(const QByteArray& text);
    static Pack packFromObject(const QJsonObject& object);
    // Replaces {0}, {1} ... by the text form of |args| in one pass over |text|; an argument's own
    // text is never scanned again, and placeholders without an argument stay as they are.
    static QString substitute(const QString& text, const QVariantList& args);

private:
    I18n();

    QString systemLang() const;
    QString builtinPackPath(const QString& code) const;
    QCoro::Task<Pack> loadBuiltin(QString code);
    QCoro::Task<void> loadCachedRemote(QString code);
    // The packs of |code| once per run: on the worker, or at once for a caller that cannot wait.
    QCoro::Task<void> ensureLoaded(QString code);
    void ensureLoadedNow(const QString& code);
    // Drops the downloaded texts of |code| whose placeholders differ from the built-in text's.
    void dropMismatchedRemoteTexts(const QString& code);

    std::shared_ptr<engine::PreferenceStore> prefs_;
    QString code_;
    QString lang_;
    Packs builtinPacks_;
    Packs remotePacks_;
    QSet<QString> loadedLanguages_;
    int revision_ = 0;

    QString builtinPackDir_;
    QString supportDir_;
    std::function<QString()> systemLocaleSource_;
};

// The text every screen shows for |key| (see I18n::tr). Lookup order: the downloaded pack of the
// current language, its built-in pack, the built-in Chinese pack, the downloaded Chinese pack, then
// the key itself. Inside a QObject subclass write app::tr, or QObject::tr is found first.
QString tr(const QString& key, const QVariantList& args = {});

}  // namespace app
