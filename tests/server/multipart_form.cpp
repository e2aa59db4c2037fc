/*
 * Splits a multipart body held in memory into its parts. parse takes the boundary from the
 * Content-Type header, walks from delimiter to delimiter and hands the bytes between them to
 * parsePart, which separates headers from content. The first error ends the work and gives a form
 * with an error and no parts.
 */
#include "multipart_form.h"

#include "header_params.h"

namespace testserver {

namespace {

const QByteArray kCrlf = QByteArrayLiteral("\r\n");
const QByteArray kHeaderEnd = QByteArrayLiteral("\r\n\r\n");

QString baseName(const QString& path) {
    // Old browsers send the whole client path; only the last component is the name.
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // Without a separator both searches give -1, so the cut starts at 0 and keeps the whole name.
    // "C:\pics\a.png" becomes "a.png".
    return path.mid(cut + 1);
}

}  // namespace

// Gives nothing for a type that is not multipart, or for a boundary that is missing, empty or
// longer than kMaxBoundaryLength.
std::optional<QByteArray> MultipartForm::boundaryOf(const QByteArray& contentTypeHeader) {
    const HeaderParams params = HeaderParams::parse(contentTypeHeader);
    if (!params.isValid() || !params.token().startsWith("multipart/")) return std::nullopt;
    const auto boundary = params.raw("boundary");
    if (!boundary || boundary->isEmpty() || boundary->size() > kMaxBoundaryLength)
        return std::nullopt;
    return boundary;
}

MultipartForm MultipartForm::failure(const QString& error) {
    MultipartForm form;
    form.error_ = error;
    return form;
}

// The first part wins when several share a name. The pointer refers into this form and lives no
// longer than it.
const MultipartPart* MultipartForm::part(const QString& name) const {
    for (const MultipartPart& p : parts_)
        if (p.name == name) return &p;
    return nullptr;
}

std::optional<MultipartPart> MultipartForm::parsePart(const QByteArray& raw, QString* error) {
    MultipartPart part;
    QByteArray headerBlock;
    // The bytes begin right after the boundary line, so a line break here means an empty header
    // block. Searching for the blank line instead would miss it and could match inside the
    // content.
    if (raw.startsWith(kCrlf)) {
        part.body = raw.mid(kCrlf.size());  // a part without headers
    } else {
        const qsizetype end = raw.indexOf(kHeaderEnd);
        if (end < 0 || end > kMaxPartHeaderBytes) {
            *error = QStringLiteral("part headers are not terminated");
            return std::nullopt;
        }
        headerBlock = raw.left(end);
        part.body = raw.mid(end + kHeaderEnd.size());
    }
    // Splitting at the line feed leaves a carriage return at the end, which trimmed removes.
    for (const QByteArray& line : headerBlock.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        const qsizetype colon = trimmed.indexOf(':');
        // Rejects both a line without a colon and one with nothing before it.
        if (colon <= 0) {
            *error = QStringLiteral("malformed part header");
            return std::nullopt;
        }
        // Names are lowered so the comparisons below work in any case. The cut is at the first
        // colon, so a value may contain more of them.
        part.headers.append(
            {trimmed.left(colon).trimmed().toLower(), trimmed.mid(colon + 1).trimmed()});
    }
    for (const auto& [name, value] : part.headers) {
        if (name == "content-type") {
            part.contentType = value;
        } else if (name == "content-disposition") {
            const HeaderParams disposition = HeaderParams::parse(value);
            if (!disposition.isValid() || disposition.token() != "form-data") {
                *error = QStringLiteral("malformed Content-Disposition");
                return std::nullopt;
            }
            // A missing name is no error; the part is kept with an empty name.
            part.name = disposition.text("name").value_or(QString());
            if (auto fileName = disposition.text("filename")) part.fileName = baseName(*fileName);
        }
    }
    return part;
}

MultipartForm MultipartForm::parse(const QByteArray& contentTypeHeader, const QByteArray& body) {
    const auto boundary = boundaryOf(contentTypeHeader);
    if (!boundary) return failure(QStringLiteral("no multipart boundary in Content-Type"));
    const QByteArray delimiter = "--" + *boundary;
    // The line break before a delimiter belongs to the delimiter, so it does not end up in the
    // content of the part. The first delimiter may stand at the very start of the body without
    // one.
    const QByteArray innerDelimiter = kCrlf + delimiter;

    qsizetype pos;
    if (body.startsWith(delimiter)) {
        pos = delimiter.size();
    } else {
        const qsizetype first = body.indexOf(innerDelimiter);  // after a preamble
        if (first < 0) return failure(QStringLiteral("boundary not found in body"));
        pos = first + innerDelimiter.size();
    }

    MultipartForm form;
    while (true) {
        if (body.mid(pos, 2) == "--") return form;  // the closing delimiter; an epilogue may follow
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;  // transport padding
        if (body.mid(pos, 2) != kCrlf) return failure(QStringLiteral("malformed boundary line"));
        pos += 2;
        // With boundary "b" and body "--b", CRLF, "X: 1", CRLF, CRLF, "hi", CRLF, "--b--", pos is
        // 5 and next is 15. The part is the 10 bytes between them, and pos moves to 20, where "--"
        // ends the loop.
        const qsizetype next = body.indexOf(innerDelimiter, pos);
        if (next < 0) return failure(QStringLiteral("body ends inside a part"));
        // Checked before parsing, so exactly kMaxParts parts pass and one more fails the whole
        // form.
        if (form.parts_.size() >= kMaxParts) return failure(QStringLiteral("too many parts"));
        QString error;
        auto part = parsePart(body.mid(pos, next - pos), &error);
        if (!part) return failure(error);
        form.parts_.append(std::move(*part));
        pos = next + innerDelimiter.size();
    }
}

}  // namespace testserver
