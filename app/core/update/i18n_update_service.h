#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>

namespace app {

class HttpClient;
class I18n;
class ServerConfig;

// Downloads the server's language packs whose version differs from the installed one and hands
// them to the translation engine. It asks without a token, on an HTTP client of its own.
class I18nUpdateService {
public:
    static constexpr auto kLanguagesPath = "/public/i18n/languages";
    static constexpr auto kPackagePath = "/public/i18n/packages/";
    static constexpr auto kVersionKeyPrefix = "i18n_pack_version_";

    // Over ServerConfig::instance() and I18n::instance().
    static I18nUpdateService& instance();

    I18nUpdateService(ServerConfig& config, I18n& i18n);
    ~I18nUpdateService();
    I18nUpdateService(const I18nUpdateService&) = delete;
    I18nUpdateService& operator=(const I18nUpdateService&) = delete;

    // True when at least one pack was installed by this call. Never throws: a failure ends the
    // run, and what was installed before it stays installed.
    QCoro::Task<bool> checkAndUpdate();

    // The preference that holds the installed version of |code|'s downloaded pack.
    static QString versionKey(const QString& code);
    // A scalar's text form ("3" for the number 3); none for null, missing, arrays and objects.
    static std::optional<QString> scalarText(const QJsonValue& value);
    // Whether |content| may be installed: a non-empty object whose every value is text.
    static bool isValidPack(const QJsonObject& content);

private:
    // The "data" of a successful envelope, or undefined.
    static QJsonValue envelopeData(const QJsonValue& body);
    QCoro::Task<QJsonValue> getData(QString url);
    // Installs one pack; true when it was installed. Its version is stored only once the cache
    // file holds it, so that a failed write leads to another download at the next start.
    QCoro::Task<bool> install(QString code, QString version, QJsonObject content);
    HttpClient& http();

    ServerConfig& config_;
    I18n& i18n_;
    std::unique_ptr<HttpClient> http_;
};

}  // namespace app
