#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QLocalSocket;

namespace app {

// The main process's end of the secondary windows' local socket. Each connection first sends
// {"token", "windowId"} and then calls {"method", "arguments"}, one compact JSON object a line;
// every call is answered with {"reply": ...}: the query's answer for a method the query answers,
// else null. A wrong or missing token, an oversized or malformed
// line, or no greeting in time closes the connection without any call reaching the bus.
class SubWindowBusServer : public QObject {
    Q_OBJECT
public:
    using Dispatch = std::function<void(const QString& method, const QVariant& arguments)>;
    // The answer to a question a secondary window asks; none for a method that is no question,
    // which then goes to the dispatch.
    using Query = std::function<std::optional<QJsonValue>(const QString& method)>;

    static constexpr int kMaxLineBytes = 64 * 1024;
    static constexpr int kGreetingTimeoutMs = 5000;
    static constexpr int kTokenBytes = 32;

    explicit SubWindowBusServer(Dispatch dispatch, QObject* parent = nullptr);
    void setQuery(Query query) { query_ = std::move(query); }
    ~SubWindowBusServer() override;

    // Listens on a fresh name private to this user; false when it cannot.
    bool listen();
    QString serverName() const;
    const QString& token() const { return token_; }

    // A random name part or token, as hex.
    static QString randomHex(int bytes);

signals:
    // A connection was closed for not proving it was started by this process.
    void refused(const QString& reason);

private:
    void accept();
    void readFrom(QLocalSocket* socket);
    void refuse(QLocalSocket* socket, const QString& reason);

    Dispatch dispatch_;
    Query query_;
    QLocalServer server_;
    QString token_;
};

}  // namespace app
