#pragma once

#include <QString>
#include <stdexcept>

namespace engine::media {

// What every failing media call throws; what() is the text a caller shows or logs.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

}  // namespace engine::media
