/*
 * Renders rows of each kind the fixtures offer, saves the pictures, and checks both the computed
 * layouts and the drawn pixels. Most tests fill a MessageListView with a list from rows(), wait
 * until it is on screen, and hand it to expectShown, which reads one grab of the viewport. A local
 * image server supplies one picture and lacks another, so loaded and failed images appear side by
 * side. The last test bypasses the list and paints MessageBubble straight onto an image.
 * Rectangles in a layout are relative to their row and must be moved by the row's position before
 * they are compared with pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "engine/storage/preference_store.h"
#include "features/im/widgets/message_bubble.h"
#include "features/im/widgets/message_list_view.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"
#include "tests/unit/app_widgets/image_server.h"
#include "tests/unit/im_bubble/bubble_fixtures.h"

namespace app {
namespace {

using namespace bubble_testing;
using testing_support::await;

// The dark grey drawn where a picture is not shown (yet, or at all).
constexpr QRgb kImagePlaceholder = 0xFF3A3F47;

// Every kind of row, drawn in the light theme with the Chinese texts of the built-in pack.
class BubbleScreens : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first widget is made, and TearDownTestSuite undoes
    // it after the last test.
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    static void save(QWidget& widget, const char* name) {
        testing_support::saveScreen(widget, testing_support::buildPath(QUENLO_SCREENS_DIR), name);
    }

    static QByteArray photo() {
        QImage image(400, 300, QImage::Format_ARGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 400, 300);
        g.setColorAt(0, QColor(0xFF, 0xB3, 0x47));
        // The gradient keeps clear of the placeholder's dark grey, so a single pixel is enough to
        // tell whether the picture was drawn.
        g.setColorAt(1, QColor(0x2F, 0x6B, 0xFF));
        p.fillRect(image.rect(), g);
        p.setBrush(Qt::white);
        // The disc covers x 80 to 160 and y 70 to 150, away from the top middle where pictureShown
        // samples.
        p.drawEllipse(QPoint(120, 110), 40, 40);
        // The painter has to let go of the image before it is encoded.
        p.end();
        return testing::ImageServer::png(image);
    }

    // The rows of one side: every message type, a quote, and the marks.
    QList<MessageModel> rows(qint64 sender, qint64 base) {
        // Numbers the rows from the base, so 200 gives 200 to 213. The order matters to the
        // replies below, which refer to ids of this list.
        const auto id = [&](int n) { return base + n; };
        QList<MessageModel> list;
        MessageModel notice = message(id(0), message_type::kSystemNotice, kOther,
                                      QStringLiteral("Alice 邀请 Bob 加入了群聊"));
        // A notice marked as recalled must still be drawn as a notice; expectShown tests the two
        // in that order.
        notice.revokedAt = fixedTime();
        list.append(notice);
        MessageModel plain = text(id(1), sender, QStringLiteral("明天上午十点开会，记得带上季度报表。"));
        list.append(plain);
        MessageModel mention = text(id(2), sender, QStringLiteral("@张三 @bob 请看一下 mail@example.com"));
        mention.atUsers = {5};
        list.append(mention);
        MessageModel reply = text(id(3), sender, QStringLiteral("好的，收到"));
        // The quoted message is in the list and no sender name is stored, so the quote has to be
        // found through the id.
        reply.replyToId = id(1);
        list.append(reply);
        MessageModel storedReply = text(id(4), sender, QStringLiteral("这是很久以前的消息的回复"));
        // No row has id 1, so this quote can come from nothing but the reply fields stored in the
        // message.
        storedReply.replyToId = 1;
        storedReply.replySenderName = QStringLiteral("Carol");
        storedReply.replyMsgType = message_type::kImage;
        list.append(storedReply);
        list.append(image(id(5), sender, server.url("/photo.png")));
        // The server is given no such file, so this row keeps the placeholder.
        list.append(image(id(6), sender, server.url("/missing.png")));
        MessageModel clip = video(id(7), sender);
        list.append(clip);
        list.append(file(id(8), sender, QStringLiteral("2024年第二季度财务报告-最终版本.pdf"), 2'621'440));
        list.append(recording(id(9), sender));
        list.append(callRecord(id(10), sender, 1));
        list.append(callRecord(id(11), sender, 2));
        list.append(invite(id(12), sender));
        MessageModel recalled = text(id(13), sender, QStringLiteral("x"));
        recalled.revokedAt = fixedTime();
        list.append(recalled);
        if (sender == kMe) {
            // Unsent messages carry negative ids: with base 200 these two are -201 and -202. The
            // label function and expectShown both use the sign to rule out a read label.
            MessageModel pending = text(-1 - base, kMe, QStringLiteral("发送中的消息"));
            pending.isPending = true;
            list.append(pending);
            MessageModel failed = text(-2 - base, kMe, QStringLiteral("发送失败的消息"));
            failed.isPending = true;
            // The message remains pending as well, so the failure flag has to win: retry mark
            // shown, spinner hidden.
            failed.sendFailed = true;
            list.append(failed);
        }
        return list;
    }

    static bool isServed(const MessageModel& m) {
        return m.type == message_type::kImage && m.fileUrl.endsWith(QStringLiteral("/photo.png"));
    }

    // The colour of picture message |id| near the top of its picture, in |shot| of the viewport.
    static QRgb pictureShown(const MessageListView& view, const QImage& shot, qint64 id) {
        const auto row = view.messageRect(id);
        const auto layout = view.builtLayout(id);
        // Gives 0 when the message has no row or layout; expectShown asserts both before it
        // compares colours.
        if (!row || !layout) return 0;
        // Layout coordinates are used directly as pixels of the shot, which holds at a device
        // pixel ratio of 1.
        return shot.pixel(row->topLeft() + QPoint(layout->body.center().x(), layout->body.top() + 6));
    }

    // Whether |shot| holds a pixel of |colour| (within a little antialiasing) inside |area|.
    static bool drawsColour(const QImage& shot, QRect area, QRgb colour) {
        // Clipped because pixel() must not be asked outside the image. If nothing is left, the
        // loops do not run and the result is false.
        area &= shot.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                // The differences of the three channels are added up and may reach 12. Against
                // (255, 0, 0), the colour (250, 4, 3) differs by 5 + 4 + 3 = 12 and still matches.
                const QRgb c = shot.pixel(x, y);
                if (qAbs(qRed(c) - qRed(colour)) + qAbs(qGreen(c) - qGreen(colour)) +
                        qAbs(qBlue(c) - qBlue(colour)) <=
                    12)
                    return true;
            }
        return false;
    }

    // What the list shows of each of |messages|: every row in full view, of its kind, with its
    // text, its side's bubble, its picture or the missing picture's placeholder, and the marks
    // of the user's own messages (read labels where the list has them).
    static void expectShown(MessageListView& view, const QList<MessageModel>& messages,
                            bool readLabels = true) {
        // One grab serves all the messages, which is why each row must lie wholly in view and the
        // tests choose tall windows.
        const QImage shot = view.viewport()->grab().toImage();
        for (const MessageModel& m : messages) {
            SCOPED_TRACE(m.id);
            const auto row = view.messageRect(m.id);
            const auto layout = view.builtLayout(m.id);
            // On failure this leaves the whole function, so the messages after it go unchecked.
            ASSERT_TRUE(row && layout);
            EXPECT_TRUE(view.viewport()->rect().contains(*row)) << "row out of view";
            const QPoint at = row->topLeft();
            const bool mine = m.senderId == kMe;
            if (m.type == message_type::kSystemNotice) {
                EXPECT_EQ(layout->kind, MessageBubble::RowKind::notice);
                // Joining the wrapped lines without a separator must give back the full text,
                // which shows that wrapping lost nothing.
                EXPECT_EQ(layout->lines.join(QString()), m.content);
                continue;
            }
            if (m.revokedAt) {
                EXPECT_EQ(layout->kind, MessageBubble::RowKind::recalled);
                EXPECT_EQ(layout->lines.join(QString()),
                          mine ? tr(QStringLiteral("im.youRecalled"))
                               : tr(QStringLiteral("im.otherRecalled"), {m.senderName}));
                // A recalled row has no bubble, so the checks below do not apply to it. Its
                // original content must not appear, which the exact comparison above ensures.
                continue;
            }
            ASSERT_EQ(layout->kind, MessageBubble::RowKind::bubble);
            // The avatar belongs to the other side's rows; the user's own have none.
            EXPECT_EQ(layout->avatar.isNull(), mine);
            if (m.type == message_type::kText) {
                ASSERT_TRUE(layout->text);
                EXPECT_EQ(layout->text->text(), m.content);
                // A point 4 pixels inside the left edge at mid height, where the plain bubble
                // colour is expected instead of text.
                const QPoint edge(layout->bubble.left() + 4, layout->bubble.center().y());
                EXPECT_EQ(shot.pixel(at + edge),
                          mine ? MessageBubble::kMineColor : MessageBubble::kOthersColor);
            } else if (m.type == message_type::kCallRecord) {
                ASSERT_TRUE(layout->text);
                EXPECT_EQ(layout->text->text(), m.callRecordText());
            } else if (m.type == message_type::kFile) {
                EXPECT_EQ(layout->lines.join(QString()), m.fileName);
            } else if (m.type == message_type::kMeetingInvite) {
                EXPECT_FALSE(layout->inviteButton.isNull());
            } else if (m.type == message_type::kImage) {
                // The served picture itself; the missing one's dark placeholder.
                const QRgb shown = pictureShown(view, shot, m.id);
                // Works in both directions: the served picture must differ from the placeholder,
                // and the unserved one must equal it exactly.
                EXPECT_EQ(shown == kImagePlaceholder, !isServed(m)) << QColor(shown).name().toStdString();
            }
            if (m.replyToId) {
                // A reply with a stored sender must begin with that name. One without must contain
                // the text of the quoted row.
                const QString quoted = layout->quoteLines.join(QString());
                EXPECT_TRUE(m.replySenderName.isEmpty()
                                ? quoted.contains(QStringLiteral("明天上午十点开会"))
                                : quoted.startsWith(m.replySenderName))
                    << quoted.toStdString();
            }
            // Own messages: the read label once sent, the spinner while sending, the red retry
            // once failed.
            EXPECT_EQ(layout->readLabel.isNull(), !readLabels || !mine || m.id < 0);
            // The spinner needs a pending message that has not failed, since a failed one still
            // counts as pending.
            EXPECT_EQ(layout->spinner.isNull(), !(mine && m.isPending && !m.sendFailed));
            EXPECT_EQ(layout->retry.isNull(), !(mine && m.sendFailed));
            // Beyond having a place in the layout, the mark must really be painted, so its colour
            // is looked for in the shot.
            if (!layout->retry.isNull())
                EXPECT_TRUE(drawsColour(shot, layout->retry.translated(at),
                                        MessageBubble::kFailedColor));
        }
    }

    void render(const QList<MessageModel>& messages, QSize size, const char* name) {
        MessageListView view;
        view.setCurrentUserId(kMe);
        // Odd ids get the "read" label and even ones "2 unread", so both appear: 201 is read, 202
        // is not. The messages given no label here are the ones expectShown expects to have none.
        view.setReadLabelFunction([](const MessageModel& m) -> std::optional<QString> {
            if (m.senderId != kMe || m.id < 0 || m.revokedAt) return std::nullopt;
            return m.id % 2 ? QStringLiteral("已读") : QStringLiteral("2人未读");
        });
        view.setReadTapEnabled(true);
        // The second argument is false, so no progress row is placed above the messages.
        view.setMessages(messages, false);
        view.resize(size);
        view.show();
        // The grabs below need a laid-out window. On failure this returns to the test without
        // saving or checking.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.jumpTo(0);
        view.viewport()->repaint();
        QTest::qWait(600);  // the missing picture fails
        // The served picture is drawn once it arrives, however long a loaded machine takes.
        EXPECT_TRUE(testing_support::waitUntil([&] {
            // Each try paints again before grabbing, so a picture that arrived since the last try
            // gets into the shot.
            view.viewport()->repaint();
            const QImage shot = view.viewport()->grab().toImage();
            for (const MessageModel& m : messages)
                if (isServed(m) && pictureShown(view, shot, m.id) == kImagePlaceholder) return false;
            return true;
        }));
        // Saved before the checks, so the picture is there to look at when one of them fails.
        save(view, name);
        expectShown(view, messages);
    }

    void SetUp() override {
        // Each test has its own server, which must be listening before rows() asks it for
        // addresses.
        ASSERT_TRUE(server.isListening());
        server.serve("/photo.png", photo());
    }

    testing::ImageServer server;
};

TEST_F(BubbleScreens, OthersMessagesOfEveryType) {
    // The height must hold every row at once, as expectShown rejects a row that is partly out of
    // view.
    render(rows(kOther, 100), {720, 2100}, "bubble_others");
}

TEST_F(BubbleScreens, OwnMessagesOfEveryTypeWithMarks) {
    // Taller than for the other side, because the user's own list ends with a pending and a failed
    // message as well.
    render(rows(kMe, 200), {720, 2300}, "bubble_mine");
}

TEST_F(BubbleScreens, NarrowWindowAndLoadingOlderMessages) {
    MessageListView view;
    view.setCurrentUserId(kMe);
    // Takes the four text rows 301 to 304 and leaves out the notice and the pictures, so there is
    // no image to wait for.
    auto list = rows(kOther, 300).mid(1, 4);
    list.append(text(401, kMe, QString(QStringLiteral("一段很长的文字，用来看换行和最大宽度。")).repeated(6)));
    // Passing true asks for the progress row that is checked below.
    view.setMessages(list, true);
    view.resize(700, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.jumpTo(0);
    view.viewport()->repaint();
    save(view, "bubble_narrow_loading");
    // No label function was set on this view, so even the user's own message is expected to have
    // no read label.
    expectShown(view, list, false);
    // The progress row comes first, and the long text wraps within half the window.
    EXPECT_GE(view.messageRect(list.front().id)->top(), MessageListView::kLoadingRowHeight);
    const auto longText = view.builtLayout(401);
    ASSERT_TRUE(longText && longText->text);
    // More than one line proves that the text wrapped, so the width check that follows tests a
    // real limit.
    EXPECT_GT(longText->text->lineCount(), 1);
    EXPECT_LE(longText->bubble.width(), MessageBubble::maxBubbleWidth(view.width()));
}

TEST_F(BubbleScreens, InviteWithoutJoinActionIsDisabled) {
    QImage canvas(720, 420, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    int y = 0;
    QList<std::pair<QRect, bool>> buttons;  // where each card's join button is, and whose card
    for (bool mine : {false, true}) {
        MessageBubble::Inputs in;
        in.message = invite(1, mine ? kMe : kOther);
        in.isMine = mine;
        // The condition under test: without a join action the button is still laid out and drawn,
        // but faded.
        in.canInviteTap = false;
        // The row is 720 wide, while the bubble's limit is worked out for a window of 1000.
        const auto layout = MessageBubble::layout(in, 720, MessageBubble::maxBubbleWidth(1000));
        MessageBubble::PaintContext ctx;
        // Saved and restored around each card so the shifts do not add up; y alone carries the
        // position down the canvas.
        p.save();
        p.translate(0, y);
        MessageBubble::paint(p, *layout, in, ctx);
        p.restore();
        // Kept in canvas coordinates, because the layout's own rectangle knows nothing of the
        // shift.
        buttons.append({layout->inviteButton.translated(0, y), mine});
        y += layout->height;
    }
    // Painting has to be finished before the canvas is saved and its pixels are read.
    p.end();
    ASSERT_TRUE(
        canvas.save(testing_support::buildPath(QUENLO_SCREENS_DIR "/bubble_invite_disabled.png")));
    // The join button is drawn in its faded colours: light blue on the others' card, half white
    // on the user's own blue one.
    const QRgb mineFaded = qRgb((255 + qRed(MessageBubble::kMineColor)) / 2,
                                (255 + qGreen(MessageBubble::kMineColor)) / 2,
                                (255 + qBlue(MessageBubble::kMineColor)) / 2);
    for (const auto& [button, mine] : buttons) {
        SCOPED_TRACE(mine);
        ASSERT_FALSE(button.isNull());
        // A single pixel just inside the left edge at mid height, away from the corners and the
        // centred part of the button.
        const QRect edge(button.left() + 3, button.center().y(), 1, 1);
        EXPECT_TRUE(drawsColour(canvas, edge, mine ? mineFaded : AppTheme::kPrimaryDisabled))
            << QColor(canvas.pixel(edge.topLeft())).name().toStdString();
    }
}

}  // namespace
}  // namespace app
