#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "features/im/models/message_model.h"

class QPainter;
class QTextLayout;

namespace app {

class BubbleImages;

// The interactive parts of a painted message row.
enum class BubblePart { none, bubble, quote, image, video, file, call, inviteJoin, retry, readLabel };

// One chat message drawn as one row of the message list: the layout of the row for a width, its
// painting, and which part a point of the row falls on. It keeps no state: the list lays a row
// out again whenever its message, its inputs or the width change.
class MessageBubble {
public:
    // Row.
    static constexpr int kRowPaddingH = 12;
    static constexpr int kRowPaddingV = 4;
    static constexpr int kNoticePaddingV = 8;
    static constexpr int kAvatarSize = 34;
    static constexpr int kAvatarGap = 8;
    static constexpr int kNameSize = 11;
    static constexpr int kNameGap = 2;
    // Bubble.
    static constexpr int kMaxBubbleWidth = 480;
    static constexpr qreal kRadius = 12;
    static constexpr qreal kTailRadius = 3;
    static constexpr int kPaddingH = 13;
    static constexpr int kPaddingV = 9;
    static constexpr int kMediaPadding = 3;
    static constexpr int kQuoteGap = 5;
    static constexpr QRgb kMineColor = 0xFF2F6BFF;
    static constexpr QRgb kOthersColor = 0xFFEFF1F4;
    static constexpr QRgb kOthersText = 0xFF1A1A1A;
    static constexpr QRgb kMineMention = 0xFF93C5FD;
    static constexpr QRgb kOthersMention = 0xFF2563EB;
    static constexpr QRgb kFailedColor = 0xFFF56C6C;
    static constexpr QRgb kGreyText = 0xFF999999;
    static constexpr QRgb kInviteBorder = 0xFFE5E6EB;
    static constexpr int kTextSize = 14;
    static constexpr qreal kLineHeight = 1.5;
    // Quote.
    static constexpr int kQuoteSize = 12;
    static constexpr int kQuoteLines = 2;
    static constexpr qreal kQuoteRadius = 4;
    static constexpr int kQuotePaddingH = 8;
    static constexpr int kQuotePaddingV = 5;
    // Media.
    static constexpr int kImageWidth = 200;
    static constexpr int kImagePlaceholderHeight = 140;
    static constexpr int kImageMinHeight = 60;
    static constexpr int kImageMaxHeight = 320;
    static constexpr qreal kImageRadius = 8;
    static constexpr int kVideoCardWidth = 220;
    static constexpr int kRecordingCardWidth = 230;
    static constexpr qreal kCardRadius = 8;
    static constexpr int kPlayMarkSize = 44;
    // File, call and invite.
    static constexpr int kFileIconSize = 32;
    static constexpr int kFileNameLines = 2;
    static constexpr int kFileSizeTextSize = 11;
    static constexpr int kCallIconSize = 18;
    static constexpr int kInviteWidth = 240;
    static constexpr int kInvitePadding = 12;
    static constexpr qreal kInviteRadius = 10;
    static constexpr int kInviteButtonHeight = 32;
    // Status line.
    static constexpr int kStatusGap = 3;
    static constexpr int kStatusHeight = 16;
    static constexpr int kTimeSize = 10;
    static constexpr int kReadLabelGap = 6;
    static constexpr int kSpinnerSize = 10;
    // Notices.
    static constexpr int kNoticeSize = 12;
    static constexpr int kNoticeMarginH = 48;

    // What the chat screen decides for one row (absent actions are not offered).
    struct Inputs {
        MessageModel message;
        bool isMine = false;
        std::optional<QString> readLabel;
        std::optional<QString> replySenderName;
        std::optional<QString> replyContent;
        bool canRetry = false;
        bool canReadTap = false;
        bool canCallTap = false;
        bool canInviteTap = false;
        bool canQuoteTap = false;
    };

    enum class RowKind { notice, recalled, bubble };

    // Where everything of one row goes, in row coordinates (the row's top is 0).
    struct Layout {
        RowKind kind = RowKind::bubble;
        int width = 0;
        int height = 0;
        QRect avatar;
        QRect name;
        QRect bubble;
        QRect quote;
        QStringList quoteLines;
        QRect body;
        QRect inviteButton;
        QStringList lines;            // notice, recalled, file name
        std::shared_ptr<QTextLayout> text;  // text and call bodies
        QRect retry;
        QRect spinner;
        QRect time;
        QRect readLabel;
    };

    // Painting resources the list shares between rows.
    struct PaintContext {
        BubbleImages* images = nullptr;
        qreal spinnerPhase = 0;
        bool spinnerPainted = false;  // set when a spinner was drawn (it needs another frame)
    };

    MessageBubble() = delete;

    // The largest bubble of a window |windowWidth| wide: half of it, at most kMaxBubbleWidth.
    static int maxBubbleWidth(int windowWidth);
    // Images, videos and recordings sit close to the bubble's edge.
    static bool isMediaContent(const MessageModel& message);
    // The quote line ("name: text", or the text alone), none when there is nothing to quote.
    static std::optional<QString> quoteText(const Inputs& inputs);

    // The row |rowWidth| wide. |imageSize| is the loaded picture of an image message, if any.
    static std::shared_ptr<const Layout> layout(const Inputs& inputs, int rowWidth,
                                                int maxBubble,
                                                std::optional<QSize> imageSize = std::nullopt);

    static void paint(QPainter& painter, const Layout& layout, const Inputs& inputs,
                      PaintContext& context);

    // The part under |point| (row coordinates) that does something when tapped; `bubble` for the
    // rest of the bubble, `none` outside it.
    static BubblePart hitTest(const Layout& layout, const Inputs& inputs, QPoint point);
};

}  // namespace app
