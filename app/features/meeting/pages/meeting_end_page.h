#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/meeting/models/meeting_model.h"
#include "features/meeting/models/recording_model.h"

class QLabel;
class QPushButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class ElidedLabel;
struct MeetingStats;

// The host's summary after ending a meeting for everybody: title, head count, how long it ran,
// and the recording the server made of it, when it made one. Its way out goes back to the main
// window's first screen.
class MeetingEndPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardMaxWidth = 440;

    struct Summary {
        QString title;
        int participantCount = 0;
        qint64 durationSeconds = 0;  // never negative
        std::optional<MeetingModel> meeting;
        // The recording running when the meeting ended; the page asks the server for it.
        std::optional<qint64> recordingId;
    };
    static Summary fromStats(const MeetingStats& stats, std::optional<qint64> recordingId);

    // The server's record of a recording; none when there is none to show.
    using RecordingLookup = std::function<QCoro::Task<std::optional<RecordingModel>>(qint64 id)>;
    // Opens a recording; by default its player on the root navigator.
    using RecordingOpener = std::function<void(const RecordingModel&)>;

    // Without |lookup| the page asks the server through |container|'s HTTP client; without
    // either it shows no recording.
    MeetingEndPage(engine::ProviderContainer* container, Summary summary,
                   RecordingLookup lookup = {}, QWidget* parent = nullptr);
    ~MeetingEndPage() override;

    // Shows |recording| (the server's record) or no recording row.
    void setRecording(std::optional<RecordingModel> recording);
    void setRecordingOpener(RecordingOpener opener);

    const Summary& summary() const { return summary_; }
    const std::optional<RecordingModel>& recording() const { return recording_; }
    // The recording row is on the page.
    bool hasRecordingRow() const;
    QString recordingNameText() const;
    QString recordingMetaText() const;
    QPushButton* recordingButton() const { return recordingButton_; }
    QPushButton* backButton() const { return back_; }

    // "MM:SS" under an hour, else "H:MM:SS".
    static QString durationText(qint64 seconds);
    QString _durationText() const { return durationText(summary_.durationSeconds); }
    // The recording's name as the server lists it.
    static QString recordingName(const RecordingModel& recording);
    // The duration, and the recording's start in local time when the server gave one.
    static QString recordingMeta(const RecordingModel& recording, const QString& durationText);

signals:
    void backRequested();
    void recordingOpened(qint64 recordingId);

private:
    QCoro::Task<void> lookUpRecording(RecordingLookup lookup, qint64 id);
    void backToList();
    void openRecording();

    engine::ProviderContainer* container_;
    Summary summary_;
    std::optional<RecordingModel> recording_;
    RecordingOpener opener_;
    QWidget* recordingRow_ = nullptr;
    ElidedLabel* recordingName_ = nullptr;
    QLabel* recordingMeta_ = nullptr;
    QPushButton* recordingButton_ = nullptr;
    QPushButton* back_ = nullptr;
};

}  // namespace app
