#pragma once

#include <QString>
#include <stdexcept>

namespace app {

// A server record whose JSON holds a value of the wrong kind; the whole record is refused.
class JsonFormatError : public std::runtime_error {
public:
    // |key| names the offending member, |expected| the kind it must have ("a number", "a text"...).
    JsonFormatError(const QString& key, const QString& expected);

    const QString& key() const { return key_; }

private:
    QString key_;
};

}  // namespace app
