/*
 * Collects fields and files as plain descriptions and turns them into a Qt multipart body on
 * demand. addField and addFile only record values, so a missing file shows up in build, not when
 * it is added. build is const and opens new devices on each call, which lets one form produce
 * several bodies.
 */
#include "core/network/multipart_form.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>

namespace app {
namespace {

constexpr auto kFallbackContentType = "application/octet-stream";

// A value for a quoted header parameter: quotes and backslashes escaped, line breaks dropped.
QByteArray quotedParameter(const QString& value) {
    QByteArray out = value.toUtf8();
    // Backslashes are doubled first; otherwise the ones added before quotes would be doubled too.
    // The name a"b becomes "a\"b".
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', "").replace('\n', "");
    return '"' + out + '"';
}

}  // namespace

MultipartForm& MultipartForm::addField(QString name, QString value) {
    fields_.append({std::move(name), std::move(value)});
    return *this;
}

MultipartForm& MultipartForm::addFile(QString field, QString path, QString fileName,
                                      QString contentType) {
    // Must come before path is moved into the list below.
    if (fileName.isEmpty()) fileName = QFileInfo(path).fileName();
    files_.append({std::move(field), std::move(path), std::move(fileName), std::move(contentType)});
    return *this;
}

QHttpMultiPart* MultipartForm::build(QObject* parent, QString* error) const {
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType, parent);
    for (const auto& field : fields_) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quotedParameter(field.name));
        part.setBody(field.value.toUtf8());
        multi->append(part);
    }
    for (const auto& file : files_) {
        // QHttpPart does not own its device, so the file is made a child of multi and stays open
        // as long as the body exists.
        auto* device = new QFile(file.path, multi);
        if (!device->open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot open %1: %2").arg(file.path, device->errorString());
            // Also closes and deletes the files opened so far, this one included, which is why the
            // error text is taken first.
            delete multi;
            return nullptr;
        }
        QString type = file.contentType;
        if (type.isEmpty()) {
            // Goes by the extension of the name the server sees, without reading the file:
            // "photo.png" gives image/png, and an unknown extension gets the fallback type.
            const auto mime =
                QMimeDatabase().mimeTypeForFile(file.fileName, QMimeDatabase::MatchExtension);
            type = mime.isDefault() ? QLatin1String(kFallbackContentType) : mime.name();
        }
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=" + quotedParameter(file.field) +
                              "; filename=" + quotedParameter(file.fileName));
        part.setRawHeader("Content-Type", type.toUtf8());
        part.setBodyDevice(device);
        multi->append(part);
    }
    return multi;
}

}  // namespace app
