#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace testserver {

// A header value such as `form-data; name="file"; filename*=UTF-8''a%20b.png` split into its
// leading token and its parameters (names lower-cased, quoted strings unescaped).
class HeaderParams {
public:
    static HeaderParams parse(const QByteArray& value);

    const QByteArray& token() const { return token_; }
    std::optional<QByteArray> raw(const QByteArray& name) const;
    // A text parameter: the RFC 5987 form `name*` wins over `name`; bytes are read as UTF-8.
    std::optional<QString> text(const QByteArray& name) const;
    bool isValid() const { return valid_; }

private:
    static std::optional<QString> decodeExtended(const QByteArray& value);

    QByteArray token_;
    QHash<QByteArray, QByteArray> params_;
    bool valid_ = true;
};

}  // namespace testserver
