/*
 * Splits a header value into a lower-cased token and a table of parameters in one left-to-right
 * pass, then offers them as raw bytes or as decoded text. Parsing does not stop at malformed
 * input: it keeps what it could read and records an unclosed quote in the valid flag, which
 * callers have to check themselves.
 */
#include "header_params.h"

#include <QStringDecoder>
#include <QUrl>

namespace testserver {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

void skipSpaces(const QByteArray& s, qsizetype& i) {
    while (i < s.size() && isSpace(s[i])) ++i;
}

// Stateless makes a sequence cut off at the end count as an error instead of being held back for a
// next call.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

HeaderParams HeaderParams::parse(const QByteArray& value) {
    HeaderParams result;
    qsizetype i = 0;
    skipSpaces(value, i);
    const qsizetype tokenStart = i;
    while (i < value.size() && value[i] != ';') ++i;
    result.token_ = value.mid(tokenStart, i - tokenStart).trimmed().toLower();

    while (i < value.size()) {
        ++i;  // the ';'
        skipSpaces(value, i);
        if (i >= value.size()) break;
        const qsizetype nameStart = i;
        while (i < value.size() && value[i] != '=' && value[i] != ';') ++i;
        const QByteArray name = value.mid(nameStart, i - nameStart).trimmed().toLower();
        // A name without '=' is stored with an empty value, so raw can tell it from an absent one.
        // Here i stays on the ';' for the next round to skip.
        if (i >= value.size() || value[i] == ';') {
            if (!name.isEmpty()) result.params_.insert(name, QByteArray());
            continue;
        }
        ++i;  // the '='
        skipSpaces(value, i);
        QByteArray paramValue;
        if (i < value.size() && value[i] == '"') {
            ++i;
            bool closed = false;
            // Inside quotes a ';' is plain data and a backslash takes the next character
            // literally, so "a\"b;c" gives a"b;c.
            while (i < value.size()) {
                const char c = value[i++];
                if (c == '\\' && i < value.size()) {
                    paramValue.append(value[i++]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    paramValue.append(c);
                }
            }
            // The partial value is still stored below. After a closed quote, anything up to the
            // next ';' is dropped.
            if (!closed) result.valid_ = false;
            while (i < value.size() && value[i] != ';') ++i;
        } else {
            const qsizetype valueStart = i;
            while (i < value.size() && value[i] != ';') ++i;
            paramValue = value.mid(valueStart, i - valueStart).trimmed();
        }
        // A repeated name overwrites the earlier value, so the last one wins.
        if (!name.isEmpty()) result.params_.insert(name, paramValue);
    }
    return result;
}

std::optional<QByteArray> HeaderParams::raw(const QByteArray& name) const {
    auto it = params_.constFind(name.toLower());
    if (it == params_.cend()) return std::nullopt;
    return *it;
}

// For UTF-8''a%20b.png the quotes sit at 5 and 6, the charset is utf-8 and the result is "a
// b.png". The language is ignored; a missing quote, an unknown charset or bad UTF-8 gives nullopt.
std::optional<QString> HeaderParams::decodeExtended(const QByteArray& value) {
    // charset'language'percent-encoded-bytes
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    if (second < 0) return std::nullopt;
    const QByteArray charset = value.left(first).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
    if (charset == "utf-8") return strictUtf8(bytes);
    if (charset == "iso-8859-1" || charset == "us-ascii") return QString::fromLatin1(bytes);
    return std::nullopt;
}

std::optional<QString> HeaderParams::text(const QByteArray& name) const {
    // An extended value that cannot be decoded falls through to the plain parameter.
    if (auto extended = raw(name + '*')) {
        if (auto decoded = decodeExtended(*extended)) return decoded;
    }
    // Bytes that are not valid UTF-8 are read as Latin-1, which accepts any byte, so a parameter
    // that is present always gives text.
    if (auto plain = raw(name)) return strictUtf8(*plain).value_or(QString::fromLatin1(*plain));
    return std::nullopt;
}

}  // namespace testserver
