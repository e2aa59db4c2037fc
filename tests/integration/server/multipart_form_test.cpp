/*
 * Feeds hand-written form bodies to MultipartForm::parse and checks the resulting parts or the
 * refusal. The first test varies how the file name and boundary are written, the second the bytes
 * around and inside the parts, and the third passes malformed input. A caller is expected to ask
 * isValid() first and then look up parts by field name.
 */
#include "tests/server/multipart_form.h"

#include <gtest/gtest.h>

namespace server_tests {
namespace {

using testserver::MultipartForm;

struct NameCase {
    const char* name;
    QByteArray contentType;
    QByteArray disposition;
    const char* expectedFileName;
};

// Builds a complete form with a single part. The line break before the closing delimiter belongs
// to the delimiter and not to the body, which is why the test gets back exactly "data".
QByteArray onePart(const QByteArray& boundary, const QByteArray& disposition,
                   const QByteArray& body) {
    return "--" + boundary + "\r\nContent-Disposition: " + disposition +
           "\r\nContent-Type: text/plain\r\n\r\n" + body + "\r\n--" + boundary + "--\r\n";
}

TEST(MultipartFormTest, ReadsFileNamesInEveryForm) {
    // The media type and parameter names match in any letter case, and filename* takes precedence
    // over filename. In the path case the literal puts C:\\Users\\me\\x.doc on the wire;
    // unescaping turns each pair into one backslash, and then everything up to the last backslash
    // is dropped, leaving x.doc.
    const NameCase cases[] = {
        {"plain", "multipart/form-data; boundary=b1",
         "form-data; name=\"file\"; filename=\"a.txt\"", "a.txt"},
        {"raw utf-8", "multipart/form-data; boundary=b1",
         "form-data; name=\"file\"; filename=\"\xe6\x88\xaa\xe5\x9b\xbe_0703.png\"",
         "截图_0703.png"},
        {"rfc 5987 wins", "multipart/form-data; boundary=b1",
         "form-data; name=\"file\"; filename=\"fallback.png\"; "
         "filename*=UTF-8''%E6%88%AA%E5%9B%BE.png",
         "截图.png"},
        {"escaped quote and semicolon", "multipart/form-data; boundary=b1",
         "form-data; name=\"file\"; filename=\"say \\\"hi\\\"; ok.txt\"", "say \"hi\"; ok.txt"},
        {"client path stripped", "multipart/form-data; boundary=b1",
         "form-data; name=\"file\"; filename=\"C:\\\\Users\\\\me\\\\x.doc\"", "x.doc"},
        {"quoted boundary", "multipart/form-data; boundary=\"b1\"",
         "form-data; name=\"file\"; filename=\"q.txt\"", "q.txt"},
        {"unquoted file name", "Multipart/Form-Data; Boundary=b1",
         "form-data; name=file; filename=u.txt", "u.txt"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MultipartForm form =
            MultipartForm::parse(c.contentType, onePart("b1", c.disposition, "data"));
        ASSERT_TRUE(form.isValid()) << form.error().toStdString();
        const auto* part = form.part("file");
        ASSERT_NE(part, nullptr);
        ASSERT_TRUE(part->fileName);
        EXPECT_EQ(*part->fileName, QString::fromUtf8(c.expectedFileName));
        EXPECT_EQ(part->body, "data");
        EXPECT_EQ(part->contentType, "text/plain");
    }
}

TEST(MultipartFormTest, KeepsSeveralPartsAndBinaryBodies) {
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The ten bytes are the nine written ones and the literal's own closing zero.
    const QByteArray binary("\r\n--b\0\xff\r\n",
                            10);  // looks like a delimiter start but is not one
    // The text before the first delimiter and after the last is to be ignored, and the spaces
    // after the second "--bound" are allowed padding. Inside the binary part "--b" is only the
    // beginning of the boundary, so it must not split the body.
    const QByteArray body =
        "preamble\r\n--bound\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\none\r\n"
        "--bound  \r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n\r\n" +
        binary + "\r\n--bound--\r\nepilogue";
    const MultipartForm form = MultipartForm::parse("multipart/form-data; boundary=bound", body);
    ASSERT_TRUE(form.isValid()) << form.error().toStdString();
    ASSERT_EQ(form.parts().size(), 2);
    EXPECT_EQ(form.part("a")->body, "one");
    // A part sent without a filename has no fileName at all, which differs from an empty one.
    EXPECT_FALSE(form.part("a")->fileName);
    EXPECT_EQ(form.part("file")->body, binary);
}

TEST(MultipartFormTest, RejectsMalformedInput) {
    QByteArray manyParts;
    // The <= makes one part more than kMaxParts, the smallest number that must be refused.
    for (int i = 0; i <= MultipartForm::kMaxParts; ++i)
        manyParts += "--b\r\nContent-Disposition: form-data; name=\"p\"\r\n\r\nx\r\n";
    manyParts += "--b--";
    // The boundary of 71 characters is one over the limit of 70 in the MIME standard. Other cases
    // leave out the closing delimiter, use a different boundary or leave a quote open.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"text/plain", "--b\r\n\r\nx\r\n--b--"},
        {"multipart/form-data", "--b\r\n\r\nx\r\n--b--"},
        {"multipart/form-data; boundary=", "--\r\n\r\nx\r\n----"},
        {"multipart/form-data; boundary=" + QByteArray(71, 'b'), ""},
        {"multipart/form-data; boundary=b", ""},
        {"multipart/form-data; boundary=b", "--b"},
        {"multipart/form-data; boundary=b", "--bX\r\n\r\nx\r\n--b--"},
        {"multipart/form-data; boundary=b",
         "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx"},
        {"multipart/form-data; boundary=b", "--b\r\nno colon here\r\n\r\nx\r\n--b--"},
        {"multipart/form-data; boundary=b",
         "--b\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--b--"},
        {"multipart/form-data; boundary=b",
         "--b\r\nContent-Disposition: form-data; name=\"a\r\n\r\nx\r\n--b--"},
        {"multipart/form-data; boundary=\"b", "--b\r\n\r\nx\r\n--b--"},
        {"multipart/form-data; boundary=b", manyParts},
    };
    for (const auto& [contentType, body] : cases) {
        // Shortens the body in the trace because the case with too many parts is very long.
        SCOPED_TRACE(contentType.toStdString() + " | " + body.left(60).toStdString());
        const MultipartForm form = MultipartForm::parse(contentType, body);
        EXPECT_FALSE(form.isValid());
        EXPECT_FALSE(form.error().isEmpty());
        // A refused form exposes no parts, even when some were well formed before the error, as in
        // the case with too many.
        EXPECT_TRUE(form.parts().isEmpty());
    }
}

}  // namespace
}  // namespace server_tests
