#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

class QThreadPool;

namespace engine {

// The application's durable settings: strings, bools and numbers under plain keys.
//
// Reads come from memory. A write changes memory at once and returns a task that completes when the
// file holding that change has been replaced atomically on disk, or throws PreferenceWriteError if that
// failed (memory keeps the value and the next write saves it again). Writes run on one worker thread,
// one at a time; writes made while a save is running are folded into a single following save.
//
// Use a store from the thread that opened it. Several processes may open the same file: each keeps its
// own copy in memory and whichever saves last replaces the file as a whole.
class PreferenceStore : public std::enable_shared_from_this<PreferenceStore> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // "preferences.json" in the per-user application data folder; open() creates the folder.
    static QString defaultFilePath();

    // Reads the file on a worker thread. A missing file gives an empty store; a corrupt one is
    // moved to
    // "<file>.corrupt" and also gives an empty store. An unreadable one is left in place and gives
    // an empty store whose saves fail, so that it is not replaced. An empty path gives an in-memory
    // store.
    static QCoro::Task<std::shared_ptr<PreferenceStore>> open(QString filePath);

    // A store that never touches the disk; its writes complete at once.
    static std::shared_ptr<PreferenceStore> inMemory();

    PreferenceStore(Passkey, QString filePath);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    const QString& filePath() const { return filePath_; }
    bool isInMemory() const { return filePath_.isEmpty(); }

    // A value stored under another type reads as none.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    // A number that is not a whole number in the qint64 range reads as none.
    std::optional<qint64> getInt(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    QCoro::Task<void> setString(const QString& key, const QString& value);
    QCoro::Task<void> setBool(const QString& key, bool value);
    // Throws std::invalid_argument from the task for NaN and infinities, which JSON cannot hold.
    QCoro::Task<void> setDouble(const QString& key, double value);
    // Stored as a number (a double): exact up to 2^53.
    QCoro::Task<void> setInt(const QString& key, qint64 value);
    QCoro::Task<void> remove(const QString& key);
    QCoro::Task<void> clear();

    // Completes once everything in memory is on disk, saving again if the last save failed; for shutdown.
    QCoro::Task<void> waitForPendingWrites();
    bool hasPendingWrites() const;
    // Number of finished file saves, successful or not.
    quint64 flushCount() const { return flushCount_; }

private:
    struct WriteOutcome;

    QCoro::Task<void> commitChange();
    void startFlushing();
    QCoro::Task<void> flushLoop();
    void settleUpTo(quint64 revision, const QString& error);
    static QCoro::Task<void> awaitOutcome(std::shared_ptr<WriteOutcome> outcome, QString filePath);

    const QString filePath_;
    QJsonObject values_;
    quint64 revision_ = 0;         // bumped by every change
    quint64 savedRevision_ = 0;    // the newest revision known to be on disk
    bool fileUnread_ = false;      // the file is there but could not be read
    bool needsFlush_ = false;
    bool flushing_ = false;
    quint64 flushCount_ = 0;
    std::deque<std::shared_ptr<WriteOutcome>> pending_;
    std::unique_ptr<QThreadPool> worker_;
};

}  // namespace engine
