/*
 * Uploads files over real HTTP to the fixture's server and checks the reply, the bytes served back
 * and the user's avatar. Well-formed requests are built by Qt's own multipart writer in a helper
 * that always sends alice's token, so tests using it need no sign-in. Malformed bodies are written
 * by hand and go through the API client, which must be signed in first. Results from both routes
 * arrive as the same result type, so the checks read alike.
 */
#include "server_fixture.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace server_tests {
namespace {

class UploadTest : public ServerFixture {
protected:
    // Sends one file the way the client does, with QHttpMultiPart.
    ApiResult uploadWithQt(const QString& path, const QString& fileName, const QByteArray& bytes,
                           const QByteArray& contentType) {
        // On the heap because post() only starts the transfer: the body has to stay alive while
        // the reply is waited for.
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        // The name is sent as raw UTF-8 between plain quotes and is not escaped, so callers pass
        // names without a double quote.
        part.setHeader(
            QNetworkRequest::ContentDispositionHeader,
            QByteArray("form-data; name=\"file\"; filename=\"") + fileName.toUtf8() + '"');
        part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        part.setBody(bytes);
        multi->append(part);
        QNetworkAccessManager nam;
        // Keeps a proxy configured on the machine from taking the loopback request.
        nam.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(server.apiUrl(path)));
        request.setRawHeader("Authorization", "Bearer " + tokenFor("alice").toLatin1());
        QNetworkReply* reply = nam.post(request, multi);
        // From here the reply owns the body, and deleting the reply frees both.
        multi->setParent(reply);
        // The outcome of the wait is not checked: after a timeout without response headers the
        // status attribute is unset and reads as 0, which fails the callers' checks.
        testing_support::waitUntil([reply] { return reply->isFinished(); }, ApiClient::kTimeout);
        ApiResult result;
        result.error = reply->error();
        result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        // A body that is not a JSON object leaves the envelope empty.
        result.envelope = QJsonDocument::fromJson(result.body).object();
        delete reply;
        return result;
    }
};

TEST_F(UploadTest, NonAsciiFileNameRoundTrips) {
    const QString name = QStringLiteral("截图_0703_140509.png");
    // The array holds an embedded zero, so the length comes from sizeof, less one for the
    // terminator; a length found by strlen would stop at that zero and hide truncation on the
    // server.
    static const char raw[] = "\x89PNG\r\n\x1a\n not really an image \0 with a zero";
    const QByteArray bytes(raw, sizeof(raw) - 1);
    const ApiResult r = uploadWithQt("/files/upload", name, bytes, "image/png");
    ASSERT_EQ(r.code(), 0) << r.body.toStdString();
    const QJsonObject data = r.dataObject();
    EXPECT_EQ(data.value("file_name").toString(), name);
    EXPECT_EQ(data.value("file_size").toInt(), bytes.size());
    const QString url = data.value("file_url").toString();
    EXPECT_TRUE(url.startsWith("/uploads/"));
    // The bytes are no decodable picture, yet a thumbnail is expected for the image/png upload.
    EXPECT_FALSE(data.value("thumbnail_url").toString().isEmpty());

    api.setToken(QString());  // static files need no token
    const ApiResult file = testing_support::await(api.call("GET", url, {}, false));
    EXPECT_EQ(file.httpStatus, 200);
    EXPECT_EQ(file.body, bytes);
    EXPECT_EQ(
        testing_support::await(api.call("GET", data.value("thumbnail_url").toString(), {}, false))
            .httpStatus,
        200);
    // A path under /uploads/ that this test never uploaded must give a plain HTTP 404.
    EXPECT_EQ(testing_support::await(api.call("GET", "/uploads/99999/x.png", {}, false)).httpStatus,
              404);
}

TEST_F(UploadTest, FilesThatAreNotImagesHaveNoThumbnail) {
    const ApiResult r = uploadWithQt("/files/upload", "报告.pdf", "%PDF-1.4", "application/pdf");
    ASSERT_EQ(r.code(), 0);
    EXPECT_TRUE(r.dataObject().value("thumbnail_url").toString().isEmpty());
}

TEST_F(UploadTest, AvatarUploadSetsTheUsersAvatar) {
    const ApiResult r = uploadWithQt(QStringLiteral("/users/%1/avatar").arg(idOf("alice")),
                                     "me.png", "png", "image/png");
    ASSERT_EQ(r.code(), 0);
    EXPECT_EQ(server.store().user(idOf("alice"))->avatarUrl,
              r.dataObject().value("avatar_url").toString());
    // The request still carries alice's token but names bob's id, so it is refused through the
    // reply code.
    EXPECT_EQ(uploadWithQt(QStringLiteral("/users/%1/avatar").arg(idOf("bob")), "me.png", "png",
                           "image/png")
                  .code(),
              10003);
}

TEST_F(UploadTest, MalformedBodiesGetAnErrorReply) {
    signInAs("alice");
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
    };
    // Each entry spoils one aspect of the request, from the content type down to a missing file
    // name; the name shows up in the failure trace.
    const Case bad[] = {
        {"not multipart", "application/json", "{}"},
        {"no boundary", "multipart/form-data", "--x\r\n\r\nbody\r\n--x--"},
        {"boundary absent from body", "multipart/form-data; boundary=abc", "garbage"},
        {"no closing delimiter", "multipart/form-data; boundary=abc",
         "--abc\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\nhello"},
        {"headers never end", "multipart/form-data; boundary=abc",
         "--abc\r\nContent-Disposition: form-data; name=\"file\"\r\n--abc--"},
        {"no file field", "multipart/form-data; boundary=abc",
         "--abc\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n--abc--"},
        {"file field without a name", "multipart/form-data; boundary=abc",
         "--abc\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n--abc--"},
        {"empty body", "multipart/form-data; boundary=abc", ""},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        const ApiResult r =
            testing_support::await(api.upload("/files/upload", c.contentType, c.body));
        // Upload errors are told in the envelope, so HTTP stays at 200 while the code is nonzero
        // and a message is present.
        EXPECT_EQ(r.httpStatus, 200);
        EXPECT_NE(r.code(), 0);
        EXPECT_FALSE(r.message().isEmpty());
    }
    // The unclosed case from the table with its closing delimiter added. The line break before the
    // delimiter is not content, so "hello" counts as 5 bytes, not 7. It also shows that the server
    // still works after the bad requests.
    const ApiResult good =
        testing_support::await(api.upload("/files/upload", "multipart/form-data; boundary=abc",
                                          "--abc\r\nContent-Disposition: form-data; name=\"file\"; "
                                          "filename=\"a.txt\"\r\n\r\nhello\r\n--abc--\r\n"));
    EXPECT_EQ(good.code(), 0);
    EXPECT_EQ(good.dataObject().value("file_size").toInt(), 5);
}

}  // namespace
}  // namespace server_tests
