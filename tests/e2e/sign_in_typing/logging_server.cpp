// The test server with its demo data on a free port of 127.0.0.1, writing every request it sees
// to a file as one JSON object a line: {"method", "path", "body"}. Prints "listening on
// 127.0.0.1:PORT" once it listens.
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

#include "tests/server/test_server.h"

namespace {
constexpr int kPollMs = 10;
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <request log file>\n", argv[0]);
        return 2;
    }
    QFile log(QString::fromLocal8Bit(argv[1]));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    testserver::TestServer server;
    server.loadDemoData();
    if (!server.listen(0)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    qsizetype written = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QList<testserver::RestRequest>& requests = server.requests();
        for (; written < requests.size(); ++written) {
            const testserver::RestRequest& request = requests[written];
            const QJsonObject line{{"method", request.method},
                                   {"path", request.routePath},
                                   {"body", QString::fromUtf8(request.body)}};
            log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        }
        log.flush();
    });
    poll.start(kPollMs);
    std::printf("listening on %s\n", qPrintable(server.hostWithPort()));
    std::fflush(stdout);
    return app.exec();
}
