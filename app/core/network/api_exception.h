#pragma once

#include <QString>
#include <exception>
#include <string>

namespace app {

// A REST call answered with an envelope code other than 0. Raised by the REST clients, never by the
// request helpers. Its text is "ApiException(<code>): <message>".
class ApiException : public std::exception {
public:
    ApiException(int code, QString message);

    int code() const { return code_; }
    const QString& message() const { return message_; }
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int code_;
    QString message_;
    std::string what_;
};

}  // namespace app
