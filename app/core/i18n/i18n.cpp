/*
 * Looks up screen texts in per-language packs held in memory in two sets, built-in and downloaded.
 * init() resolves the stored choice to a language and loads that language and the fallback;
 * setLocale() and handleSystemLocaleChanged() load another one before making it current, and
 * applyRemotePack() puts in a downloaded one. Pack files are read and written on a single worker
 * thread, except in ensureLoadedNow(), which reads on the calling thread. tr() searches memory
 * only, so a language has to be loaded before its texts can be found.
 */
#include "core/i18n/i18n.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent>

#include "engine/core/engine.h"
#include "engine/storage/preference_store.h"
#include "engine/storage/private_files.h"

namespace app {

namespace {

const QString kCacheFolder = QStringLiteral("i18n");
const QString kPackSuffix = QStringLiteral(".json");

// File work stays off the UI thread; one thread keeps cache writes of the same pack in order.
QThreadPool& fileWorker() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Keeps a missing file apart from an empty one: on nullopt the callers leave remotePacks_ alone,
// while empty bytes would install an empty pack.
std::optional<QByteArray> readIfExists(const QString& path) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

bool writePackFile(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!engine::private_files::makeFolder(folder, engine::private_files::LinkAtFolder::followed))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an early
    // return leaves an existing cache file as it was.
    QSaveFile file(path);
    if (!engine::private_files::open(file)) return false;
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

QString textOf(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double:
            // QVariant gives the shortest form of the number: 3.0 becomes "3" and 1.5 becomes
            // "1.5".
            return QVariant(value.toDouble()).toString();
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        default:
            return QStringLiteral("null");
    }
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

struct Placeholder {
    qsizetype index;
    qsizetype end;  // just past the closing brace
};

// The placeholder starting at |i|: only the plain decimal form counts, {0}, {12}, not {012}.
std::optional<Placeholder> placeholderAt(const QString& text, qsizetype i) {
    const qsizetype n = text.size();
    if (text[i] != u'{') return std::nullopt;
    qsizetype j = i + 1;
    while (j < n && isAsciiDigit(text[j])) ++j;
    // For "{12}" at i = 0, j stops at 3, digits is 2, and the result is index 12 with end 4. For
    // "{}" digits is 0, which is not plain.
    const qsizetype digits = j - (i + 1);
    const bool plain = digits == 1 || (digits > 1 && text[i + 1] != u'0');
    if (!plain || j >= n || text[j] != u'}') return std::nullopt;
    bool ok = false;
    const qsizetype index = QStringView(text).mid(i + 1, digits).toLongLong(&ok);
    // A number too large for 64 bits does not convert, and its braces stay ordinary text.
    if (!ok) return std::nullopt;
    return Placeholder{index, j + 1};
}

// The result is a set, so order and repeats do not count: "{1} of {0}" and "{0}, {0}: {1}" both
// give 0 and 1.
QSet<qsizetype> placeholdersOf(const QString& text) {
    QSet<qsizetype> found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const auto placeholder = placeholderAt(text, i)) found.insert(placeholder->index);
    }
    return found;
}

// An empty text counts as missing, so that a lookup moves on to the next pack. The pointer leads
// into the hash itself and holds only until that pack changes, so use it at once and do not store
// it.
const QString* findNonEmpty(const I18n::Packs& packs, const QString& lang, const QString& key) {
    const auto pack = packs.constFind(lang);
    if (pack == packs.cend()) return nullptr;
    const auto text = pack->constFind(key);
    if (text == pack->cend() || text->isEmpty()) return nullptr;
    return &*text;
}

}  // namespace

const QStringList& I18n::supportedLanguages() {
    static const QStringList codes{QStringLiteral("zh"), QStringLiteral("en"),
                                   QStringLiteral("ru"), QStringLiteral("fr"),
                                   QStringLiteral("it"), QStringLiteral("de")};
    return codes;
}

I18n& I18n::instance() {
    static I18n* single = new I18n();  // lives for the whole run, never destroyed
    return *single;
}

I18n::I18n() {
    reset();
}

// The two folder settings and the system locale source survive a reset. loadedLanguages_ has to be
// cleared together with the packs: a code left in it would keep that language from being read
// again.
void I18n::reset() {
    prefs_.reset();
    code_ = QString::fromLatin1(kSystemCode);
    lang_ = QString::fromLatin1(kFallbackLanguage);
    builtinPacks_.clear();
    remotePacks_.clear();
    loadedLanguages_.clear();
    revision_ = 0;
}

QCoro::Task<void> I18n::init(std::shared_ptr<engine::PreferenceStore> prefs,
                             std::optional<QString> systemLocale) {
    prefs_ = std::move(prefs);
    // The stored choice is taken as it is, even one this version does not know.
    code_ = prefs_ ? prefs_->getString(QString::fromLatin1(kLocalePreference))
                         .value_or(QString::fromLatin1(kSystemCode))
                   : QString::fromLatin1(kSystemCode);
    lang_ = resolve(code_, systemLocale);
    // Only what lookups reach now: the current language and the fallback. Another language is
    // loaded when it is chosen.
    const QString fallback = QString::fromLatin1(kFallbackLanguage);
    co_await ensureLoaded(fallback);
    const QString current = lang_;
    // When the current language is the fallback, this call finds it already marked as loaded and
    // returns at once.
    co_await ensureLoaded(current);
}

QCoro::Task<void> I18n::ensureLoaded(QString code) {
    if (loadedLanguages_.contains(code)) co_return;
    // Marked before the first await, so that a second call during the load does not read the files
    // again.
    loadedLanguages_.insert(code);
    // The right side is evaluated first, so the hash entry is looked up only after the await,
    // during which the hash may have changed. The built-in pack has to be in place before the
    // placeholder check below compares against it.
    builtinPacks_[code] = co_await loadBuiltin(code);
    co_await loadCachedRemote(code);
    dropMismatchedRemoteTexts(code);
}

void I18n::ensureLoadedNow(const QString& code) {
    if (loadedLanguages_.contains(code)) return;
    loadedLanguages_.insert(code);
    builtinPacks_[code] = parse(readWholeFile(builtinPackPath(code)));
    if (const std::optional<QByteArray> bytes = readIfExists(remotePackPath(code)))
        remotePacks_[code] = parse(*bytes);
    dropMismatchedRemoteTexts(code);
}

// A pack can be downloaded before its language is loaded. It is then compared with the fallback's
// built-in texts, and once more, with its own language's texts first, when that language is
// loaded.
void I18n::dropMismatchedRemoteTexts(const QString& code) {
    const auto remote = remotePacks_.find(code);
    if (remote == remotePacks_.end()) return;
    const QString fallback = QString::fromLatin1(kFallbackLanguage);
    for (auto it = remote->begin(); it != remote->end();) {
        // Compared with the built-in text it stands in for; a key the client does not ship stays.
        const QString* builtin = findNonEmpty(builtinPacks_, code, it.key());
        if (!builtin) builtin = findNonEmpty(builtinPacks_, fallback, it.key());
        if (builtin && placeholdersOf(*builtin) != placeholdersOf(it.value())) {
            // A text that lost or gained an argument would show a raw {n} or drop a value.
            qWarning("[I18n] ignoring the downloaded %s text of %s: its placeholders differ",
                     qUtf8Printable(code), qUtf8Printable(it.key()));
            it = remote->erase(it);
        } else {
            ++it;
        }
    }
}

QString I18n::tr(const QString& key, const QVariantList& args) const {
    const QString fallback = QString::fromLatin1(kFallbackLanguage);
    const QString* text = findNonEmpty(remotePacks_, lang_, key);
    if (!text) text = findNonEmpty(builtinPacks_, lang_, key);
    if (!text) text = findNonEmpty(builtinPacks_, fallback, key);
    if (!text) text = findNonEmpty(remotePacks_, fallback, key);
    const QString& found = text ? *text : key;
    if (args.isEmpty()) return found;
    return substitute(found, args);
}

QCoro::Task<void> I18n::setLocale(QString code) {
    if (code != QLatin1String(kSystemCode) && !supportedLanguages().contains(code)) {
        code = QString::fromLatin1(kSystemCode);
    }
    // The new choice counts from here on, while lang_ keeps the old language through the awaits
    // below, so lookups go on using packs that are already loaded.
    code_ = code;
    const QString key = QString::fromLatin1(kLocalePreference);
    if (prefs_) co_await prefs_->setString(key, code);
    const QString next = resolve(code_, systemLang());
    // Loaded before it becomes current, so that no screen shows the fallback in between.
    co_await ensureLoaded(next);
    lang_ = next;
    ++revision_;
}

bool I18n::handleSystemLocaleChanged() {
    if (code_ != QLatin1String(kSystemCode)) return false;
    const QString next = resolve(code_, systemLang());
    if (next == lang_) return false;
    // A rare event with a caller that cannot wait: the pack (a few kilobytes) is read here.
    ensureLoadedNow(next);
    lang_ = next;
    ++revision_;
    return true;
}

QCoro::Task<void> I18n::applyRemotePack(QString code, QJsonObject content) {
    // The code names a file; only the known languages may do so.
    if (!supportedLanguages().contains(code)) co_return;
    // Replaces the language's whole downloaded pack: keys absent from the new content are gone,
    // not merged.
    remotePacks_[code] = packFromObject(content);
    dropMismatchedRemoteTexts(code);
    // The file gets the full content, dropped texts included; the placeholder check runs again
    // after the pack is read back.
    const QByteArray bytes = QJsonDocument(content).toJson(QJsonDocument::Indented);
    const QString path = remotePackPath(code);
    co_await QtConcurrent::run(&fileWorker(), &writePackFile, path, bytes);
    ++revision_;
}

QString I18n::remotePackPath(const QString& code) const {
    const QString support = supportDir_.isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                : supportDir_;
    return QDir(QDir(support).filePath(kCacheFolder)).filePath(code + kPackSuffix);
}

// An unsupported code is treated like "system" and falls through to the system locale. There the
// part before the first "-" or "_" decides, in lower case: "zh_Hans_CN" gives "zh" and "en-US"
// gives "en", while "pt_BR" gives "pt", which is not supported and ends as "zh".
QString I18n::resolve(const QString& code, const std::optional<QString>& systemLocale) {
    if (code != QLatin1String(kSystemCode) && supportedLanguages().contains(code)) return code;
    if (!systemLocale || systemLocale->isEmpty()) return QString::fromLatin1(kFallbackLanguage);
    const QString language = systemLocale->section(u'-', 0, 0).section(u'_', 0, 0).toLower();
    if (supportedLanguages().contains(language)) return language;
    return QString::fromLatin1(kFallbackLanguage);
}

I18n::Pack I18n::parse(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return packFromObject(doc.object());
}

I18n::Pack I18n::packFromObject(const QJsonObject& object) {
    Pack pack;
    pack.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        pack.insert(it.key(), textOf(it.value()));
    return pack;
}

QString I18n::substitute(const QString& text, const QVariantList& args) {
    if (args.isEmpty()) return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const auto placeholder = placeholderAt(text, i);
        // With the text "{0}/{1}" and the arguments "{1}" and 5 the result is "{1}/5": i jumps
        // past each placeholder in text, and out is not read again. An index of args.size() or
        // more falls through, so its brace is copied like any other character.
        if (placeholder && placeholder->index < args.size()) {
            out += args[placeholder->index].toString();
            i = placeholder->end;
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

QString I18n::systemLang() const {
    if (systemLocaleSource_) return systemLocaleSource_();
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

// A folder set by setBuiltinPackDir() wins over the engine's assets. With neither that folder nor
// a primary engine the path is empty, and loadBuiltin() gives an empty pack without reading.
QString I18n::builtinPackPath(const QString& code) const {
    const QString relative = QStringLiteral("assets/i18n/") + code + kPackSuffix;
    if (!builtinPackDir_.isEmpty()) return QDir(builtinPackDir_).filePath(code + kPackSuffix);
    if (engine::Engine* engine = engine::Engine::primary()) return engine->assetPath(relative);
    return {};
}

QCoro::Task<I18n::Pack> I18n::loadBuiltin(QString code) {
    const QString path = builtinPackPath(code);
    if (path.isEmpty()) co_return Pack{};
    // Read and parsed on the worker: the UI thread only takes the finished pack.
    auto readPack = [path] { return parse(readWholeFile(path)); };
    QFuture<Pack> reading = QtConcurrent::run(&fileWorker(), readPack);
    Pack pack = co_await reading;
    co_return pack;
}

QCoro::Task<void> I18n::loadCachedRemote(QString code) {
    const QString path = remotePackPath(code);
    auto readPack = [path]() -> std::optional<Pack> {
        const std::optional<QByteArray> bytes = readIfExists(path);
        if (!bytes) return std::nullopt;
        return parse(*bytes);
    };
    QFuture<std::optional<Pack>> reading = QtConcurrent::run(&fileWorker(), readPack);
    std::optional<Pack> pack = co_await reading;
    // A pack downloaded in this run is newer than the cached file.
    if (pack && !remotePacks_.contains(code)) remotePacks_[code] = std::move(*pack);
}

QString tr(const QString& key, const QVariantList& args) {
    return I18n::instance().tr(key, args);
}

}  // namespace app
