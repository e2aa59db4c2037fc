#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace app {

class HttpCancelToken;

// Fetches an update package into "<savePath>.part" and renames it to savePath once complete. A
// transfer that breaks or stalls is resumed where it stopped with a range request, for as long as
// the attempts bring data: a slow but living connection finishes however long it takes.
class PackageDownload {
public:
    struct Settings {
        // Longest time without a byte, connecting included.
        std::chrono::milliseconds stallTimeout{60'000};
        std::chrono::milliseconds retryDelay{2'000};
        // Attempts in a row that got no further into the package before the download fails.
        int attemptsWithoutProgress = 3;
    };
    // Bytes of the package received so far (earlier attempts included) and its size, -1 unknown.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    PackageDownload() = delete;

    // Throws std::runtime_error on failure or cancellation, leaving no file behind.
    static QCoro::Task<void> run(QUrl url, QString savePath, Progress onProgress,
                                 std::shared_ptr<HttpCancelToken> cancelToken, Settings settings);
};

}  // namespace app
