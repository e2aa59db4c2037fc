#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

namespace app {

// The loudness of a capture device while the device test page tests the microphone. Reads the
// device through PulseAudio's simple API when the library is present, on a thread of its own;
// levels arrive on the UI thread.
class MicLevelMeter : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16'000;
    static constexpr int kChunkMs = 50;

    explicit MicLevelMeter(QObject* parent = nullptr);
    ~MicLevelMeter() override;

    // The peak of |count| samples, 0 to 1.
    static double peakLevel(const qint16* samples, int count);

    // Starts reading |sourceId| (empty: the default input); false when there is no way to read.
    virtual bool start(const QString& sourceId);
    virtual void stop();
    bool isRunning() const { return running_ != nullptr; }
    double level() const { return level_; }

signals:
    void levelChanged(double level);

protected:
    void publish(double level);

private:
    struct Run;
    std::shared_ptr<Run> running_;
    double level_ = 0;
};

}  // namespace app
