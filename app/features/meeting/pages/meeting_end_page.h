#pragma once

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
        // The server's record of the recording this meeting made; none when it made none.
        std::optional<RecordingModel> recording;
    };

    // Opens a recording; by default the recording list.
    using RecordingOpener = std::function<void(const RecordingModel&)>;

    MeetingEndPage(engine::ProviderContainer* container, Summary summary,
                   QWidget* parent = nullptr);
    ~MeetingEndPage() override;

    // The recording arrived (or turned out to be none) after the page was built.
    void setRecording(std::optional<RecordingModel> recording);
    void setRecordingOpener(RecordingOpener opener);

    const Summary& summary() const { return summary_; }
    // The recording row is on the page.
    bool hasRecordingRow() const;
    QLabel* recordingNameLabel() const { return recordingName_; }
    QPushButton* recordingButton() const { return recordingButton_; }
    QPushButton* backButton() const { return back_; }

    // "MM:SS" under an hour, else "H:MM:SS".
    static QString durationText(qint64 seconds);
    QString _durationText() const { return durationText(summary_.durationSeconds); }
    // The row is shown for a recording the server made of this meeting.
    static bool showsRecording(const Summary& summary);

signals:
    void backRequested();

private:
    void refreshRecording();
    void backToList();
    void openRecording();

    engine::ProviderContainer* container_;
    Summary summary_;
    RecordingOpener opener_;
    QWidget* recordingRow_ = nullptr;
    QLabel* recordingName_ = nullptr;
    QLabel* recordingMeta_ = nullptr;
    QPushButton* recordingButton_ = nullptr;
    QPushButton* back_ = nullptr;
};

}  // namespace app
