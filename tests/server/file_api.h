#pragma once

#include "rest_router.h"
#include "server_context.h"

namespace testserver {

// Uploads (/files/upload, /users/{id}/avatar; multipart field "file") and the static "/uploads/..."
// paths that serve them back without a token.
struct StoredFile;

class FileApi {
public:
    static constexpr auto kFileField = "file";
    static constexpr auto kThumbnailPrefix = "thumb_";

    explicit FileApi(ServerContext& context) : context_(context) {}
    void install(RestRouter& router);

    static bool isImage(const QString& fileName, const QByteArray& contentType);

private:
    struct Upload {
        const StoredFile* file = nullptr;
        RestReply failure;
    };
    Upload receive(const RestRequest& request);
    RestReply upload(const RestRequest& request);
    RestReply uploadAvatar(const RestRequest& request);
    RestReply serve(const RestRequest& request);

    ServerContext& context_;
};

}  // namespace testserver
