/*
 * Brings the installed language packs in line with the server's list. A run fetches the list,
 * drops entries that are malformed, disabled, unsupported or already at the listed version, then
 * downloads, validates and installs the others one after another. Installing applies the pack
 * first and records its version in the preferences last, and that record is what the next run
 * compares against. Failures inside one entry's data skip that entry, whereas an exception ends
 * the run.
 */
#include "core/update/i18n_update_service.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonArray>
#include <QtConcurrent>

#include "core/i18n/i18n.h"
#include "core/network/dio_client.h"
#include "core/storage/server_config.h"
#include "engine/storage/preference_store.h"

namespace app {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{10'000};
constexpr std::chrono::milliseconds kReceiveTimeout{30'000};

HttpClient::Settings packClientSettings() {
    HttpClient::Settings settings;  // no base URL: every request carries an absolute URL
    settings.connectTimeout = kConnectTimeout;
    settings.receiveTimeout = kReceiveTimeout;
    return settings;
}

// Whether the cache file holds exactly |expected|.
bool cacheFileHolds(const QString& path, const I18n::Pack& expected) {
    // The file is parsed and compared as a pack, so differences in formatting alone do not count
    // as a failed write.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return I18n::parse(file.readAll()) == expected;
}

}  // namespace

I18nUpdateService& I18nUpdateService::instance() {
    static I18nUpdateService* single =  // lives for the whole run
        new I18nUpdateService(ServerConfig::instance(), I18n::instance());
    return *single;
}

I18nUpdateService::I18nUpdateService(ServerConfig& config, I18n& i18n)
    : config_(config), i18n_(i18n) {}

// Defined here because the header only forward-declares HttpClient, and unique_ptr needs the
// complete type to delete it.
I18nUpdateService::~I18nUpdateService() = default;

HttpClient& I18nUpdateService::http() {
    // The client is created on the first request and then reused, so a service that never checks
    // never builds one.
    if (!http_) http_ = std::make_unique<HttpClient>(packClientSettings());
    return *http_;
}

QString I18nUpdateService::versionKey(const QString& code) {
    return QLatin1String(kVersionKeyPrefix) + code;
}

std::optional<QString> I18nUpdateService::scalarText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double:
            // A whole number loses its fraction, so a version sent as 3 and one sent as "3" both
            // become "3" and compare equal.
            return QVariant(value.toDouble()).toString();
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return std::nullopt;
    }
}

bool I18nUpdateService::isValidPack(const QJsonObject& content) {
    if (content.isEmpty()) return false;
    for (auto it = content.begin(); it != content.end(); ++it) {
        // One empty key or non-text value rejects the whole pack, so a pack is never installed in
        // part.
        if (it.key().isEmpty() || !it.value().isString()) return false;
    }
    return true;
}

QJsonValue I18nUpdateService::envelopeData(const QJsonValue& body) {
    if (!body.isObject()) return QJsonValue(QJsonValue::Undefined);
    const QJsonObject envelope = body.toObject();
    const QJsonValue code = envelope.value(QLatin1String("code"));
    // Success is the number 0 only; a missing code or the string "0" counts as failure and yields
    // undefined, which callers reject through their type checks.
    if (!code.isDouble() || code.toDouble() != 0) return QJsonValue(QJsonValue::Undefined);
    return envelope.value(QLatin1String("data"));
}

QCoro::Task<QJsonValue> I18nUpdateService::getData(QString url) {
    HttpRequestOptions options;
    options.path = url;
    // Nothing is caught here: an exception from the request travels up to checkAndUpdate and ends
    // the run there.
    HttpResponse response = co_await http().fetch(std::move(options));
    const QJsonValue data = envelopeData(response.data);
    co_return data;
}

QCoro::Task<bool> I18nUpdateService::install(QString code, QString version, QJsonObject content) {
    co_await i18n_.applyRemotePack(code, content);
    const QString path = i18n_.remotePackPath(code);
    const I18n::Pack expected = I18n::packFromObject(content);
    // Reading the file back happens on a pool thread, so disk access does not hold up the thread
    // that runs this coroutine.
    QFuture<bool> checking = QtConcurrent::run(&cacheFileHolds, path, expected);
    const bool saved = co_await checking;
    const std::shared_ptr<engine::PreferenceStore> prefs = i18n_.prefs();
    if (saved && prefs) {
        const QString key = versionKey(code);
        co_await prefs->setString(key, version);
    }
    // True even when the cache check failed: the pack has been applied by now, and only its
    // version stays unrecorded.
    co_return true;
}

QCoro::Task<bool> I18nUpdateService::checkAndUpdate() {
    bool installed = false;
    try {
        const QString base = config_.apiBaseUrl();
        const QString languagesUrl = base + QLatin1String(kLanguagesPath);
        const QJsonValue list = co_await getData(languagesUrl);
        if (!list.isArray()) co_return false;
        const QJsonArray languages = list.toArray();
        for (const QJsonValue& entry : languages) {
            if (!entry.isObject()) continue;
            const QJsonObject language = entry.toObject();
            const std::optional<QString> code = scalarText(language.value(QLatin1String("code")));
            const std::optional<QString> version =
                scalarText(language.value(QLatin1String("version")));
            if (!code || !version) continue;
            if (language.value(QLatin1String("enabled")) != QJsonValue(true)) continue;
            // The code becomes part of a URL and a file name: only the known languages pass.
            if (!I18n::supportedLanguages().contains(*code)) continue;

            const std::shared_ptr<engine::PreferenceStore> prefs = i18n_.prefs();
            if (!prefs) break;  // nowhere to record versions yet
            // Versions are compared for equality, not order, so a server that goes back from "5"
            // to "4" also triggers a download.
            if (prefs->getString(versionKey(*code)) == *version) continue;

            const QString packageUrl = base + QLatin1String(kPackagePath) + *code;
            const QJsonValue data = co_await getData(packageUrl);
            if (!data.isObject()) continue;
            const QJsonValue content = data.toObject().value(QLatin1String("content"));
            if (!content.isObject() || !isValidPack(content.toObject())) continue;

            const QString packCode = *code;
            const QString packVersion = *version;
            const QJsonObject pack = content.toObject();
            const bool done = co_await install(packCode, packVersion, pack);
            installed = installed || done;
        }
    } catch (...) {
        // Background work: the run ends here and nobody is bothered.
    }
    // Also reached after an exception: if the first pack was installed and the second request
    // threw, the result is still true.
    co_return installed;
}

}  // namespace app
