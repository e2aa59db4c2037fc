/*
 * Runs REST requests over QNetworkAccessManager and turns each outcome into an HttpResponse or an
 * HttpRequestError. upload and download only fill the options and go through fetch, which leads
 * them past the interceptors, hands them to transmit for the network part and passes the result or
 * the failure back to the interceptors. Both are coroutines that can outlive the client, so after
 * a wait they test a weak pointer to life_ before they touch a member. createDio assembles the
 * shared client with its token interceptor, and dioProvider publishes it.
 */
#include "core/network/dio_client.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include "core/network/http_cancel_token.h"
#include "core/network/token_interceptor.h"
#include "core/network/token_refresher.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/utils/diag_log.h"
#include "engine/async/next_signal.h"
#include "engine/state/provider_container.h"
#include "engine/storage/private_files.h"

namespace app {
namespace {

// Deletes the reply from the event loop when the request ends, unless it went already (with the
// client's QNetworkAccessManager).
struct ReplyHolder {
    // Turns null when the reply is destroyed elsewhere, which transmit also uses after its wait to
    // tell whether the reply is still there.
    QPointer<QNetworkReply> reply;
    ~ReplyHolder() {
        if (reply) reply->deleteLater();
    }
};

HttpRequestError clientGone(const HttpRequestOptions& options) {
    return HttpRequestError(HttpErrorKind::cancel,
                            QStringLiteral("the HTTP client went before the request ended"),
                            options);
}

QByteArray encodeJson(const QJsonValue& value) {
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A bare scalar: serialise it inside an array and drop the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The text hi is serialised as ["hi"], 6 bytes, and mid(1, 4) leaves "hi" with its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Never fails: a body that is not JSON, or does not parse in spite of its content type, comes back
// as text. Without a content type the first byte decides, so a body that starts with a space stays
// text. requestEnvelope later refuses whatever is not an object.
QJsonValue decodeBody(const QByteArray& body, const QByteArray& contentType) {
    const bool looksJson =
        contentType.contains("json") ||
        (contentType.isEmpty() && (body.startsWith('{') || body.startsWith('[')));
    if (looksJson && !body.isEmpty()) {
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(body, &error);
        if (error.error == QJsonParseError::NoError) {
            return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        }
    }
    return QJsonValue(QString::fromUtf8(body));
}

// Used where the HTTP status cannot explain the failure. HostNotFoundError (3) and
// ProxyNotFoundError (103) both lie below ContentAccessDenied (201) and give connectionError,
// while ProtocolFailure (399) gives unknown.
HttpErrorKind kindOfNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::SslHandshakeFailedError:
            return HttpErrorKind::badCertificate;
        case QNetworkReply::TimeoutError:
            return HttpErrorKind::connectionTimeout;
        default:
            break;
    }
    // Qt numbers the connection-level failures below 100 and proxy failures from 100.
    return error < QNetworkReply::ContentAccessDenied ? HttpErrorKind::connectionError
                                                      : HttpErrorKind::unknown;
}

// What happened to one request while it ran.
struct TransferState {
    bool connected = false;
    // This flag and the next are set before the abort, because Qt reports OperationCanceledError
    // for a connect timeout, a cancellation and a transfer timeout alike.
    bool connectTimedOut = false;
    bool cancelled = false;
    // Tells a stall while sending from one while waiting for the reply.
    bool bodySent = false;
};

}  // namespace

HttpClient::Settings HttpClient::Settings::shared(QString baseUrl) {
    Settings s;
    s.baseUrl = std::move(baseUrl);
    return s;
}

HttpClient::Settings HttpClient::Settings::bare(QString baseUrl) {
    Settings s;
    s.baseUrl = std::move(baseUrl);
    s.receiveTimeout = kBareReceiveTimeout;
    // With zero here transmit never raises the limit for a request with a body, so the 15 s hold
    // in both directions.
    s.sendTimeout = std::chrono::milliseconds{0};
    s.directConnection = false;
    return s;
}

HttpClient::HttpClient(Settings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      network_(std::make_unique<QNetworkAccessManager>()) {
    if (settings_.directConnection) network_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

HttpClient::~HttpClient() {
    // The requests in flight see the client gone first; their replies go with the access manager,
    // and each wait ends from the event loop with a cancellation.
    life_.reset();
    network_.reset();
}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
    // The order of adding is the order of running for requests, replies and errors alike; the way
    // back is not reversed.
    interceptors_.push_back(std::move(interceptor));
}

// Each interceptor sees the request before it is sent. An HttpRequestError from an interceptor's
// onRequest or from transmit then goes through onError, and a reply goes through onResponse.
// Exceptions of other types, and those thrown by onError or onResponse themselves, go straight to
// the caller.
QCoro::Task<HttpResponse> HttpClient::fetch(HttpRequestOptions options) {
    if (options.baseUrl.isEmpty()) options.baseUrl = settings_.baseUrl;
    // Interceptors added while this request runs apply from the next one on.
    const auto chain = interceptors_;
    // The interceptors reach the client, its tokens and its refresher: once the client is gone
    // none of them runs again, and nothing of the client is touched.
    const std::weak_ptr<Life> alive = life_;

    // The failure is kept and handled after the try block, since co_await is not allowed inside a
    // catch handler.
    std::optional<HttpRequestError> failure;
    std::optional<HttpResponse> response;
    try {
        for (const auto& interceptor : chain) {
            co_await interceptor->onRequest(options);
            if (alive.expired()) throw clientGone(options);
        }
        response = co_await transmit(options);
    } catch (const HttpRequestError& error) {
        failure = error;
    }
    // The clientGone thrown inside the try block was caught there too; this test throws it again
    // before an interceptor can see it.
    if (alive.expired()) throw clientGone(options);

    if (failure) {
        for (const auto& interceptor : chain) {
            auto resolved = co_await interceptor->onError(*failure);
            if (alive.expired()) throw clientGone(options);
            // The first interceptor that supplies a reply ends the search. That reply goes to the
            // caller as it is, without the remaining onError calls and without onResponse.
            if (resolved) co_return std::move(*resolved);
        }
        throw *failure;
    }
    for (const auto& interceptor : chain) {
        response = co_await interceptor->onResponse(std::move(*response));
        if (alive.expired()) throw clientGone(options);
    }
    co_return std::move(*response);
}

QCoro::Task<HttpResponse> HttpClient::upload(QString path, MultipartForm form,
                                             HttpRequestOptions::Progress onSendProgress) {
    HttpRequestOptions options;
    options.method = "POST";
    options.path = std::move(path);
    options.multipart = std::move(form);
    options.onSendProgress = std::move(onSendProgress);
    co_return co_await fetch(std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::download(QString url, QString savePath,
                                               HttpRequestOptions::Progress onReceiveProgress,
                                               std::shared_ptr<HttpCancelToken> cancelToken,
                                               std::chrono::milliseconds receiveTimeout) {
    HttpRequestOptions options;
    options.path = std::move(url);
    options.saveToFile = std::move(savePath);
    options.onReceiveProgress = std::move(onReceiveProgress);
    options.cancelToken = std::move(cancelToken);
    // Set even when it is zero: a present value replaces the client's own limit in transmit, and
    // zero there switches the limit off, so a long download is not cut short by the 30 s default.
    options.receiveTimeout = receiveTimeout;
    co_return co_await fetch(std::move(options));
}

// Sends one request without the interceptors and waits until its reply ends. Signal handlers only
// record what happens; after the wait the outcome is judged in a fixed order: client gone,
// cancelled, connect timeout, stall, no status, bad status, broken transfer, file not saved.
// |options| is taken by value because the handlers refer to it while the coroutine is suspended.
QCoro::Task<HttpResponse> HttpClient::transmit(HttpRequestOptions options) {
    // A token cancelled earlier does not emit its signal again, so the connection made below would
    // never hear of it.
    if (options.cancelToken && options.cancelToken->isCancelled()) {
        throw HttpRequestError(HttpErrorKind::cancel, QStringLiteral("the request was cancelled"),
                               options);
    }
    const QUrl url = options.url();
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        throw HttpRequestError(HttpErrorKind::connectionError,
                               QStringLiteral("invalid URL: %1").arg(url.toString()), options);
    }

    QNetworkRequest request(url);
    for (const auto& [name, value] : settings_.headers) {
        // A multipart body brings its own content type with the boundary.
        if (options.multipart && name.compare("Content-Type", Qt::CaseInsensitive) == 0) continue;
        // The request's own value wins over the client's default of the same name.
        if (options.header(name).isNull()) request.setRawHeader(name, value);
    }
    for (const auto& [name, value] : options.headers) request.setRawHeader(name, value);

    const bool hasBody = options.multipart.has_value() || !options.json.isUndefined();
    // Qt has one transfer timeout for both directions, so a request with a body gets the longer of
    // the two limits. With 5 s to receive and 30 s to send, a GET may stall for 5 s and a POST
    // with a body for 30 s. A receive limit of zero stays zero, which means no limit even while
    // sending.
    std::chrono::milliseconds stallLimit =
        options.receiveTimeout.value_or(settings_.receiveTimeout);
    if (hasBody && stallLimit.count() > 0 && settings_.sendTimeout > stallLimit)
        stallLimit = settings_.sendTimeout;
    request.setTransferTimeout(int(stallLimit.count()));

    // QSaveFile writes to a temporary file and replaces the target only in commit, so each throw
    // below leaves an existing file as it was. It is opened before the request is sent, so a path
    // that cannot be written costs no traffic.
    std::unique_ptr<QSaveFile> file;
    if (!options.saveToFile.isEmpty()) {
        file = std::make_unique<QSaveFile>(options.saveToFile);
        if (!engine::private_files::open(*file)) {
            throw HttpRequestError(
                HttpErrorKind::unknown,
                QStringLiteral("cannot write %1: %2").arg(options.saveToFile, file->errorString()),
                options);
        }
    }

    QNetworkReply* rawReply = nullptr;
    if (options.multipart) {
        QString error;
        QHttpMultiPart* body = options.multipart->build(nullptr, &error);
        if (!body) throw HttpRequestError(HttpErrorKind::unknown, error, options);
        rawReply = network_->sendCustomRequest(request, options.method, body);
        // The body is read while the request is being sent, so it has to live as long as the
        // reply; as its child it is deleted with it.
        body->setParent(rawReply);
    } else if (hasBody) {
        rawReply = network_->sendCustomRequest(request, options.method, encodeJson(options.json));
    } else if (options.method == "GET") {
        rawReply = network_->get(request);
    } else {
        rawReply = network_->sendCustomRequest(request, options.method);
    }
    const ReplyHolder reply{rawReply};
    // Nothing after the wait reads a member: the client may be gone by then, so its limit is
    // copied and its life is watched from here.
    const std::weak_ptr<Life> alive = life_;
    const std::chrono::milliseconds connectLimit = settings_.connectTimeout;

    // The timer doubles as the context of every connection below, so they end with this call.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    TransferState state;
    // abort makes the reply finish on the spot, so it is queued to run from the event loop and not
    // inside the signal that asked for it. The call is bound to the reply and is dropped if the
    // reply is deleted first.
    const auto abortLater = [r = rawReply] {
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // Any of the signals below proves that the server was reached, and which comes first differs:
    // encrypted, for one, comes only with TLS. From then on only the transfer limit applies.
    const auto markConnected = [&state, &connectTimer] {
        state.connected = true;
        connectTimer.stop();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, rawReply, [&state, abortLater] {
        if (state.connected) return;
        state.connectTimedOut = true;
        abortLater();
    });
    QObject::connect(rawReply, &QNetworkReply::requestSent, &connectTimer, markConnected);
    QObject::connect(rawReply, &QNetworkReply::encrypted, &connectTimer, markConnected);
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, &connectTimer, markConnected);
    QObject::connect(rawReply, &QNetworkReply::uploadProgress, &connectTimer,
                     [&state, markConnected, &options](qint64 sent, qint64 total) {
                         // Qt reports a finished upload once more as 0 of 0; that carries nothing.
                         if (sent == 0 && total == 0) return;
                         if (sent > 0) markConnected();
                         // The total is -1 when the size is unknown; bodySent then stays false.
                         if (total >= 0 && sent >= total) state.bodySent = true;
                         if (options.onSendProgress) options.onSendProgress(sent, total);
                     });
    QObject::connect(rawReply, &QNetworkReply::downloadProgress, &connectTimer,
                     [&options](qint64 received, qint64 total) {
                         if (options.onReceiveProgress) options.onReceiveProgress(received, total);
                     });
    QByteArray errorBody;
    if (file) {
        // Stream a successful body to disk; keep an error reply's body for the error.
        QObject::connect(rawReply, &QNetworkReply::readyRead, &connectTimer, [&, rawReply] {
            markConnected();
            const int status =
                rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 200 && status <= 299) {
                // The result is not checked here: QSaveFile remembers a failed write, and commit
                // then returns false.
                file->write(rawReply->readAll());
            } else {
                errorBody += rawReply->readAll();
            }
        });
    } else {
        // The body stays in the reply's buffer until the end; here the signal only shows that the
        // connection stands.
        QObject::connect(rawReply, &QNetworkReply::readyRead, &connectTimer, markConnected);
    }
    if (options.cancelToken) {
        QObject::connect(options.cancelToken.get(), &HttpCancelToken::cancelled, &connectTimer,
                         [&state, abortLater] {
                             // Recorded at once, ahead of the queued abort, so the request counts
                             // as cancelled even if the reply finishes normally in between.
                             state.cancelled = true;
                             abortLater();
                         });
    }
    if (connectLimit.count() > 0) connectTimer.start(connectLimit);

    // Unlike a plain co_await of the reply, the wait also ends when the reply goes unfinished
    // (with the client).
    if (!rawReply->isFinished()) co_await engine::nextSignal(rawReply, &QNetworkReply::finished);
    connectTimer.stop();
    // Has to come before any use of rawReply, which dangles once the access manager has deleted
    // the reply.
    if (alive.expired() || !reply.reply) throw clientGone(options);

    if (state.cancelled) {
        throw HttpRequestError(HttpErrorKind::cancel, QStringLiteral("the request was cancelled"),
                               options);
    }
    if (state.connectTimedOut) {
        throw HttpRequestError(
            HttpErrorKind::connectionTimeout,
            QStringLiteral("not connected within %1 ms").arg(connectLimit.count()),
            options);
    }
    const auto networkError = rawReply->error();
    if (networkError == QNetworkReply::OperationCanceledError) {
        // Only the transfer limit aborts a request besides the two cases above.
        const bool sending = hasBody && !state.bodySent;
        // A POST stalled at 400 of 1000 bytes gives sendTimeout; once all 1000 are sent, or when
        // there is no body, it is receiveTimeout.
        throw HttpRequestError(sending ? HttpErrorKind::sendTimeout : HttpErrorKind::receiveTimeout,
                               QStringLiteral("no progress within %1 ms").arg(stallLimit.count()),
                               options);
    }

    const QVariant statusAttribute = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP reply arrived, as when the host is not found or the TLS handshake
    // fails, and only Qt's error tells why.
    if (!statusAttribute.isValid()) {
        throw HttpRequestError(kindOfNetworkError(networkError), rawReply->errorString(), options);
    }

    HttpResponse response;
    response.statusCode = statusAttribute.toInt();
    response.reasonPhrase =
        rawReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    response.headers = rawReply->rawHeaderPairs();
    response.request = options;
    // For a download this is just what came after the last readyRead; otherwise it is the whole
    // body.
    const QByteArray rest = rawReply->readAll();
    const bool success = response.isSuccessStatus();
    if (file && success) {
        file->write(rest);
    } else {
        // errorBody is empty unless a download was answered with an error. A successful download
        // skips this branch and leaves rawBody and data unset, as its content is in the file.
        response.rawBody = errorBody + rest;
        response.data = decodeBody(
            response.rawBody, rawReply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    }

    // Tested before networkError, because Qt also reports a status such as 404 as a network error.
    // This way the caller gets badResponse together with the decoded body, from which
    // FailureMessage::forHttp takes the server's message.
    if (!success) {
        const QString message =
            QStringLiteral("the server answered with status %1").arg(response.statusCode);
        throw HttpRequestError(HttpErrorKind::badResponse, message, options, std::move(response));
    }
    // A good status can still come with a transfer that broke off midway. The partial reply goes
    // along with the error, and the file is not committed.
    if (networkError != QNetworkReply::NoError) {
        throw HttpRequestError(kindOfNetworkError(networkError), rawReply->errorString(), options,
                               std::move(response));
    }
    if (file && !file->commit()) {
        throw HttpRequestError(
            HttpErrorKind::unknown,
            QStringLiteral("cannot save %1: %2").arg(options.saveToFile, file->errorString()),
            options, std::move(response));
    }
    co_return response;
}

std::shared_ptr<HttpClient> createDio(const ServerConfig& config, TokenStorage& tokens,
                                      TokenRefresher& refresher) {
    auto client = std::make_shared<HttpClient>(HttpClient::Settings::shared(config.apiBaseUrl()));
    // The interceptor is given a plain reference to the client that owns it; a shared pointer kept
    // there would form a cycle and the client would never be destroyed.
    client->addInterceptor(std::make_shared<TokenInterceptor>(*client, tokens, refresher, config));
    diagLog(QStringLiteral("DIO"),
            QStringLiteral("shared HTTP client created, baseUrl=%1").arg(client->baseUrl()));
    return client;
}

const engine::Provider<HttpClient> dioProvider{
    [](engine::Ref& ref) {
        auto& tokens = ref.watch(tokenStorageProvider);
        auto& refresher = ref.watch(tokenRefresherProvider);
        return createDio(ServerConfig::instance(), tokens, refresher);
    },
    // The transport: it follows the stored token and carries the sign-in itself.
    {.name = QStringLiteral("dio"), .lifetime = engine::ProviderLifetime::run}};

}  // namespace app
