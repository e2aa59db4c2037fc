/*
 * Takes multipart uploads, keeps them in the store and serves them back by id and name. Both
 * upload routes go through receive, which yields either a stored file or a ready error reply, and
 * then build their own answer from the file's URL. The routes capture this object, so it has to
 * outlive the router's use of them.
 */
#include "file_api.h"

#include "api_codes.h"
#include "multipart_form.h"
#include "org_store.h"

#include <QJsonObject>
#include <QMimeDatabase>

namespace testserver {

void FileApi::install(RestRouter& router) {
    using A = RestRouter::Access;
    router.add("POST", "/files/upload", A::Bearer,
               [this](const RestRequest& r) { return upload(r); });
    router.add("POST", "/users/{id}/avatar", A::Bearer,
               [this](const RestRequest& r) { return uploadAvatar(r); });
    router.add("GET", "/uploads/{id}/{name}", A::Public,
               [this](const RestRequest& r) { return serve(r); });
}

// Trusts a declared image type first and otherwise goes by the file name's extension alone; the
// bytes are not looked at.
bool FileApi::isImage(const QString& fileName, const QByteArray& contentType) {
    if (contentType.startsWith("image/")) return true;
    return QMimeDatabase()
        .mimeTypeForFile(fileName, QMimeDatabase::MatchExtension)
        .name()
        .startsWith("image/");
}

// A null file in the result means failure holds the reply to send, so callers must test file
// before using it.
FileApi::Upload FileApi::receive(const RestRequest& request) {
    Upload result;
    const MultipartForm form = MultipartForm::parse(request.header("Content-Type"), request.body);
    if (!form.isValid()) {
        result.failure = RestReply::error(api_codes::kUploadInvalid,
                                          QStringLiteral("bad upload: ") + form.error());
        return result;
    }
    const MultipartPart* part = form.part(QLatin1String(kFileField));
    if (!part || !part->fileName || part->fileName->isEmpty()) {
        result.failure = RestReply::error(
            api_codes::kUploadInvalid, QStringLiteral("bad upload: no \"file\" with a file name"));
        return result;
    }
    QByteArray contentType = part->contentType;
    // A missing or generic type is replaced by a guess from the extension: "photo.png" sent as
    // application/octet-stream is stored as image/png. An unknown extension yields Qt's default
    // type, which is ignored so that the generic type stays.
    if (contentType.isEmpty() || contentType == "application/octet-stream") {
        const QMimeType guessed =
            QMimeDatabase().mimeTypeForFile(*part->fileName, QMimeDatabase::MatchExtension);
        if (guessed.isValid() && !guessed.isDefault()) contentType = guessed.name().toLatin1();
    }
    if (contentType.isEmpty()) contentType = "application/octet-stream";
    // Keeps a pointer to the store's own record, not a copy, so it is valid only as long as the
    // store keeps that record in place.
    result.file = &context_.store.storeFile(*part->fileName, contentType, part->body);
    return result;
}

RestReply FileApi::upload(const RestRequest& request) {
    const Upload upload = receive(request);
    if (!upload.file) return upload.failure;
    const StoredFile& file = *upload.file;
    return RestReply::ok(QJsonObject{
        {"file_name", file.name},
        {"file_size", file.bytes.size()},
        {"file_url", OrgStore::fileUrl(file)},
        {"thumbnail_url",
         isImage(file.name, file.contentType) ? OrgStore::thumbnailUrl(file) : QString()},
    });
}

RestReply FileApi::uploadAvatar(const RestRequest& request) {
    // Checked before receive, so a refused request stores no file.
    if (request.paramId("id") != request.userId)
        return RestReply::error(api_codes::kForbidden,
                                QStringLiteral("you can only change your own avatar"));
    const Upload upload = receive(request);
    if (!upload.file) return upload.failure;
    const QString url = OrgStore::fileUrl(*upload.file);
    if (User* user = context_.store.user(request.userId)) user->avatarUrl = url;
    return RestReply::ok(QJsonObject{{"avatar_url", url}});
}

RestReply FileApi::serve(const RestRequest& request) {
    const StoredFile* file = context_.store.file(request.paramId("id"));
    const QString name = request.params.value("name");
    // The name must match the stored one, with or without the thumbnail prefix. For "a.png" both
    // "a.png" and "thumb_a.png" pass and return the same full-size bytes, as no smaller image is
    // made here.
    if (!file || (name != file->name && name != QLatin1String(kThumbnailPrefix) + file->name))
        return RestReply::bytes("not found", "text/plain", 404);
    return RestReply::bytes(file->bytes, file->contentType);
}

}  // namespace testserver
