#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace testserver {

struct MultipartPart {
    QString name;
    std::optional<QString> fileName;  // set for file fields
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased
    QByteArray body;
};

// A parsed multipart/form-data body. Malformed input gives an error, never a partial result.
class MultipartForm {
public:
    static constexpr int kMaxParts = 64;
    static constexpr int kMaxBoundaryLength = 70;
    static constexpr int kMaxPartHeaderBytes = 8 * 1024;

    static MultipartForm parse(const QByteArray& contentTypeHeader, const QByteArray& body);
    // The boundary parameter of a multipart Content-Type, unquoted.
    static std::optional<QByteArray> boundaryOf(const QByteArray& contentTypeHeader);

    bool isValid() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    const QList<MultipartPart>& parts() const { return parts_; }
    const MultipartPart* part(const QString& name) const;

private:
    static MultipartForm failure(const QString& error);
    static std::optional<MultipartPart> parsePart(const QByteArray& raw, QString* error);

    QString error_;
    QList<MultipartPart> parts_;
};

}  // namespace testserver
