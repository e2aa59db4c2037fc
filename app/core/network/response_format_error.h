#pragma once

#include <QString>
#include <stdexcept>

namespace app {

// A reply whose body does not have the expected shape: not a JSON object, an envelope "code" that
// is not an integer, a missing or non-text "message", or a payload of the wrong type.
class ResponseFormatError : public std::runtime_error {
public:
    explicit ResponseFormatError(const QString& what);
};

}  // namespace app
