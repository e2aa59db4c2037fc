#pragma once

#include <QString>
#include <stdexcept>

namespace engine {

// Thrown from an awaited preference write when the file holding that change could not be saved.
class PreferenceWriteError : public std::runtime_error {
public:
    PreferenceWriteError(QString filePath, QString reason);

    const QString& filePath() const { return filePath_; }
    const QString& reason() const { return reason_; }

private:
    QString filePath_;
    QString reason_;
};

}  // namespace engine
