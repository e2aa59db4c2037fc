/*
 * Measures one row of a conversation and paints it from the measurements. layout turns a message
 * and its Inputs into a Layout of rectangles and wrapped lines; hitTest and paint then read that
 * Layout together with the Inputs, so both must describe the same message. System notices and
 * recalled messages become centred text, while other rows get a bubble with an optional quote, a
 * body chosen by type and a status line underneath. Several inner positions are not stored but
 * recomputed in paint, so the helpers and constants used for measuring and drawing have to change
 * together.
 */
#include "features/im/widgets/message_bubble.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "core/i18n/i18n.h"
#include "core/storage/server_config.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "features/im/widgets/bubble_format.h"
#include "features/im/widgets/bubble_glyphs.h"
#include "features/im/widgets/bubble_images.h"
#include "shared/widgets/avatar_widget.h"

namespace app {

namespace {

using Glyph = BubbleGlyphs::Glyph;

// Card interiors that the text leaves to the implementation.
constexpr int kFileMinWidth = 150;
constexpr int kFileIconGap = 10;
constexpr int kCallIconGap = 6;
// Used both in recordingFooterHeight and in the painting of the footer; the two must agree or the
// title row drifts from its space.
constexpr int kCardInnerPadding = 8;
constexpr int kBadgeHeight = 16;
constexpr int kBadgePaddingH = 5;
constexpr int kRecordingTitleSize = 12;
constexpr int kRecordingTimeSize = 10;
constexpr int kInviteLabelSize = 12;
constexpr int kInviteTitleSize = 15;
constexpr int kInviteRowGap = 6;
constexpr int kInviteIconSize = 14;
constexpr int kNoticeBoxPaddingH = 10;
constexpr int kNoticeBoxPaddingV = 4;
constexpr qreal kNoticeBoxRadius = 4;
constexpr QRgb kNoticeBox = 0xFFE9ECEF;
constexpr QRgb kQuoteOthers = 0xFFE1E4E9;
constexpr QRgb kMediaBackdrop = 0xFF1F2329;
constexpr QRgb kImagePlaceholder = 0xFF3A3F47;
constexpr QRgb kFallbackFrom = 0xFF34495E;
constexpr QRgb kFallbackTo = 0xFF1B2531;
constexpr QRgb kBadgeColor = 0xFF2F6BFF;
constexpr int kStatusIconSize = 12;
constexpr int kStatusItemGap = 4;

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
QColor rgba(QRgb argb) { return QColor::fromRgba(argb); }
QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

// Used for measuring in layout and for placing in paint, so that a row reserved for a text has the
// height it is drawn with.
int textLineHeight(int pixelSize) { return QFontMetrics(AppTheme::font(pixelSize)).height(); }

int textWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text);
}

// |text| wrapped to |width|, at most |maxLines| lines (0: any), the last one elided.
QStringList wrapLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    // Empty text or no room yields an empty list, not one blank line. Callers in layout that need
    // a line's height add the blank one themselves.
    if (text.isEmpty() || width <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        // createLine returns an invalid line once the text is used up, which ends the loop.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just what would fit, so that
        // eliding has something to cut and shows the ellipsis. With maxLines 2 this happens on the
        // second pass, when one line is stored. simplified() turns line breaks in the rest into
        // spaces.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int widestLine(const QFont& font, const QStringList& lines) {
    int widest = 0;
    for (const auto& line : lines) widest = qMax(widest, textWidth(font, line));
    return widest;
}

// A text body of |pixelSize| with a line height of kLineHeight and the mention runs emphasised.
std::shared_ptr<QTextLayout> layoutRichText(const QString& text, int pixelSize, int width,
                                            const QList<QTextLayout::FormatRange>& formats) {
    // Shared ownership lets the Layout keep the shaped text, so paint draws it without breaking
    // lines again.
    auto layout = std::make_shared<QTextLayout>(text, AppTheme::font(pixelSize));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats(formats.toVector());
    // richTextSize repeats this rounding; with a different result there, the bubble's height would
    // no longer match the lines placed here.
    const qreal lineHeight = std::round(AppTheme::scaledPixelSize(pixelSize) *
                                        MessageBubble::kLineHeight);
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // Centres the line's natural height in its slot: with a slot of 22 and a natural height of
        // 18, the line moves down by 2.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout->endLayout();
    return layout;
}

QSize richTextSize(const QTextLayout& layout, int pixelSize) {
    const qreal lineHeight =
        std::round(AppTheme::scaledPixelSize(pixelSize) * MessageBubble::kLineHeight);
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        // The natural width is that of the text itself. The line's set width is the full wrapping
        // width and would stretch a bubble holding one short word.
        width = qMax(width, layout.lineAt(i).naturalTextWidth());
    }
    // Counting at least one line gives empty content the height of a line instead of a flat
    // bubble.
    const int lines = qMax(1, layout.lineCount());
    // Rounding the width up keeps a fraction of a pixel from being lost at the right edge.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(lineHeight * lines)};
}

// Traces the outline clockwise from the top edge. arcTo measures angles counter-clockwise from
// three o'clock, so each -90 sweep turns one corner clockwise. The two upper corners share
// kRadius; kTailRadius goes to the lower corner on the sender's side, right for own messages and
// left for others.
QPainterPath bubblePath(const QRectF& r, bool mine) {
    const qreal bl = mine ? MessageBubble::kRadius : MessageBubble::kTailRadius;
    const qreal br = mine ? MessageBubble::kTailRadius : MessageBubble::kRadius;
    const qreal t = MessageBubble::kRadius;
    QPainterPath path;
    path.moveTo(r.left() + t, r.top());
    path.lineTo(r.right() - t, r.top());
    path.arcTo(QRectF(r.right() - 2 * t, r.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + t);
    path.arcTo(QRectF(r.left(), r.top(), 2 * t, 2 * t), 180, -90);
    path.closeSubpath();
    return path;
}

// Keeps a 16:9 shape: a width of 240 gives 135. layout and paint both pass the integer body width,
// so the footer of a recording begins where the measured preview ends.
int previewHeight(int width) { return static_cast<int>(std::round(width * 9.0 / 16.0)); }

int recordingFooterHeight(const MessageModel& m) {
    int h = kCardInnerPadding + qMax(kBadgeHeight, textLineHeight(kRecordingTitleSize));
    // The 2 px gap and the time line are counted just when there is a time, under the same test as
    // in paint.
    if (!m.recordingTime().isEmpty()) h += 2 + textLineHeight(kRecordingTimeSize);
    return h + kCardInnerPadding;
}

// Adds up the steps that paint walks with its y: label row, title, half a gap, code line, then the
// button. The gap above the button is kInviteRowGap + 4, or 10 px, and appears nowhere in paint
// because the button is pinned to the bottom of the body.
int inviteHeight() {
    return MessageBubble::kInvitePadding + qMax(kInviteIconSize, textLineHeight(kInviteLabelSize)) +
           kInviteRowGap + textLineHeight(kInviteTitleSize) + kInviteRowGap / 2 +
           textLineHeight(kInviteLabelSize) + kInviteRowGap + 4 + MessageBubble::kInviteButtonHeight +
           MessageBubble::kInvitePadding;
}

QString resolved(const QString& url) {
    // An empty address stays empty instead of being resolved against the server, so callers can
    // still test the result with isEmpty.
    return url.isEmpty() ? QString() : ServerConfig::instance().resolveUrl(url);
}

QString recalledText(const MessageBubble::Inputs& in) {
    return in.isMine ? tr(QStringLiteral("im.youRecalled"))
                     : tr(QStringLiteral("im.otherRecalled"), {in.message.senderName});
}

QString callText(const MessageModel& m) { return m.callRecordText(); }

// The image of |url| drawn to cover |rect|, cropped around its centre.
void drawCover(QPainter& p, const QRectF& rect, const QImage& image) {
    const QSizeF src = image.size();
    // The larger ratio makes the image fill both sides; the excess is cropped. For a 200x100 rect
    // and a 400x400 image the ratios are 0.5 and 0.25, so a 400x200 part starting at (0, 100) is
    // drawn. The image's sides are divisors and must not be zero; both callers draw after
    // request() has reported Loaded.
    const qreal scale = qMax(rect.width() / src.width(), rect.height() / src.height());
    const QSizeF shown(rect.width() / scale, rect.height() / scale);
    const QRectF source((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                        shown.width(), shown.height());
    p.drawImage(rect, image, source);
}

void paintPreviewFallback(QPainter& p, const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, rgba(kFallbackFrom));
    gradient.setColorAt(1, rgba(kFallbackTo));
    p.fillRect(rect, gradient);
    const qreal icon = qMin(rect.width(), rect.height()) * 0.3;
    BubbleGlyphs::paint(p, QRectF(rect.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                        Glyph::videoCamera, withAlpha(Qt::white, 0.25));
}

void paintPreview(QPainter& p, const QRectF& rect, const MessageModel& m,
                  MessageBubble::PaintContext& ctx) {
    // Without a thumbnail address or an image store nothing is requested, and the gradient stands
    // in as it does after a failed load.
    if (m.thumbnailUrl.isEmpty() || !ctx.images) {
        paintPreviewFallback(p, rect);
    } else {
        const QString url = resolved(m.thumbnailUrl);
        switch (ctx.images->request(url)) {
            case BubbleImages::State::Loaded:
                drawCover(p, rect, ctx.images->image(url));
                break;
            case BubbleImages::State::Loading:
                // Loading shows a plain backdrop without a spinner, so a waiting preview does not
                // set ctx.spinnerPainted.
                p.fillRect(rect, rgba(kMediaBackdrop));
                break;
            case BubbleImages::State::Failed:
                paintPreviewFallback(p, rect);
                break;
        }
    }
    // The play mark goes on last and over each of the outcomes above, so a failed or missing
    // thumbnail still looks playable.
    const qreal s = MessageBubble::kPlayMarkSize;
    const QRectF mark(rect.center() - QPointF(s / 2, s / 2), QSizeF(s, s));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(withAlpha(Qt::black, 0.45));
    p.setPen(QPen(Qt::white, 1.5));
    // Insetting by 0.75, half the 1.5 px pen, keeps the whole stroke inside the mark.
    p.drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
    // The right inset is a little smaller than the left one, which puts the glyph slightly right
    // of the circle's centre.
    BubbleGlyphs::paint(p, mark.adjusted(s * 0.25, s * 0.25, -s * 0.2, -s * 0.25), Glyph::play,
                        Qt::white);
}

}  // namespace

int MessageBubble::maxBubbleWidth(int windowWidth) {
    // Half the window, up to a fixed cap. layout may reduce the result further to fit the row.
    return qMin(windowWidth / 2, kMaxBubbleWidth);
}

// Picks kMediaPadding over the text paddings in layout. File messages are not included and keep
// the text padding.
bool MessageBubble::isMediaContent(const MessageModel& m) {
    return m.type == message_type::kImage || m.renderAsVideo() ||
           m.type == message_type::kMeetingRecording;
}

// Name and text fall back separately: a non-empty value from the Inputs wins, otherwise the
// message's own copy is used. "Ann" and "hi" give "Ann: hi"; without a name the text stands alone.
// No value is returned when the message replies to nothing or both parts are empty, and the row
// then has no quote box.
std::optional<QString> MessageBubble::quoteText(const Inputs& in) {
    const MessageModel& m = in.message;
    if (m.replyToId <= 0) return std::nullopt;
    const QString name = in.replySenderName && !in.replySenderName->isEmpty()
                             ? *in.replySenderName
                             : m.replySenderName;
    const QString text =
        in.replyContent && !in.replyContent->isEmpty() ? *in.replyContent : m.replySummary();
    if (name.isEmpty() && text.isEmpty()) return std::nullopt;
    return name.isEmpty() ? text : name + QStringLiteral(": ") + text;
}

// Rectangles left null mean that the part is absent, and hitTest and paint test for that.
// imageSize is the picture's own size when known; until then an image gets a placeholder height,
// so the row has to be laid out again to take its real shape.
std::shared_ptr<const MessageBubble::Layout> MessageBubble::layout(const Inputs& in, int rowWidth, int maxBubble,
                                                    std::optional<QSize> imageSize) {
    auto out = std::make_shared<Layout>();
    const MessageModel& m = in.message;
    out->width = rowWidth;

    // These rows return early with no bubble, avatar or status rectangles. A system notice that
    // also has revokedAt set counts as a notice, since the type is looked at first.
    if (m.type == message_type::kSystemNotice || m.revokedAt) {
        const bool notice = m.type == message_type::kSystemNotice;
        out->kind = notice ? RowKind::notice : RowKind::recalled;
        const QFont font = AppTheme::font(kNoticeSize);
        // The floor of 40 keeps a usable width for wrapping when the row is narrower than its
        // margins.
        const int avail = qMax(40, rowWidth - 2 * kNoticeMarginH);
        const QString text = notice ? m.content : recalledText(in);
        // A notice wraps to as many lines as it needs inside its box, while the recalled text
        // stays on one elided line.
        out->lines = notice ? wrapLines(text, font, avail - 2 * kNoticeBoxPaddingH, 0)
                            : QStringList{QFontMetrics(font).elidedText(text, Qt::ElideRight, avail)};
        // Empty notice text gives no lines; the blank one keeps the box at a line's height.
        if (out->lines.isEmpty()) out->lines.append(QString());
        const int lineH = QFontMetrics(font).height();
        const int textH = lineH * out->lines.size();
        const int textW = widestLine(font, out->lines);
        const int padV = notice ? kNoticePaddingV : kRowPaddingV;
        const int boxPadH = notice ? kNoticeBoxPaddingH : 0;
        const int boxPadV = notice ? kNoticeBoxPaddingV : 0;
        const int boxW = textW + 2 * boxPadH;
        out->body = QRect((rowWidth - boxW) / 2, padV, boxW, textH + 2 * boxPadV);
        // QRect::bottom() is top + height - 1, so 1 is added to get the first free pixel: a body
        // from 4 with height 20 has bottom 23 and ends at 24. The same correction recurs below.
        out->height = out->body.bottom() + 1 + padV;
        return out;
    }

    out->kind = RowKind::bubble;
    const bool media = isMediaContent(m);
    const int padH = media ? kMediaPadding : kPaddingH;
    const int padV = media ? kMediaPadding : kPaddingV;
    // Own messages show no avatar, so no room is set aside for one.
    const int side = in.isMine ? 0 : kAvatarSize + kAvatarGap;
    // The lower bound outranks the row width. It leaves a bubble with text padding at least 20 px
    // of content, even in a row too narrow for it.
    const int bubbleMax =
        qMax(2 * kPaddingH + 20, qMin(maxBubble, rowWidth - 2 * kRowPaddingH - side));
    const int contentMax = bubbleMax - 2 * padH;

    // Body size by type.
    QSize body;
    if (m.type == message_type::kImage) {
        const int w = qMin(kImageWidth, contentMax);
        int h = kImagePlaceholderHeight;
        // The width is a divisor, so an unknown or empty size keeps the placeholder height.
        // Otherwise the height follows the proportions: a 400x300 image shown 200 wide gives 150,
        // then held between the minimum and maximum. Where that bound changes the shape, drawCover
        // crops.
        if (imageSize && imageSize->width() > 0 && imageSize->height() > 0) {
            h = qBound(kImageMinHeight,
                       static_cast<int>(std::round(w * double(imageSize->height()) /
                                                   imageSize->width())),
                       kImageMaxHeight);
        }
        body = {w, h};
    } else if (m.renderAsVideo()) {
        const int w = qMin(kVideoCardWidth, contentMax);
        body = {w, previewHeight(w)};
    } else if (m.type == message_type::kFile) {
        const QFont nameFont = AppTheme::font(kTextSize);
        // This can reach zero or below in a very narrow bubble. wrapLines then returns nothing,
        // and the blank line added below keeps the height calculation valid.
        const int textMax = contentMax - kFileIconSize - kFileIconGap;
        const QString name = m.fileName;
        out->lines = wrapLines(name, nameFont, textMax, kFileNameLines);
        if (out->lines.isEmpty()) out->lines.append(QString());
        int textW = widestLine(nameFont, out->lines);
        int textH = QFontMetrics(nameFont).height() * out->lines.size();
        if (m.fileSize > 0) {
            const QFont sizeFont = AppTheme::font(kFileSizeTextSize);
            textW = qMax(textW, textWidth(sizeFont, bubble_format::formatFileSize(m.fileSize)));
            // The size line sits 2 px under the name; paint uses the same gap and the same test
            // for a positive size.
            textH += 2 + QFontMetrics(sizeFont).height();
        }
        // kFileMinWidth keeps short names from making a tiny card, but contentMax still has the
        // last word.
        const int w = qMin(contentMax, qMax(kFileMinWidth, kFileIconSize + kFileIconGap + textW));
        body = {w, qMax(kFileIconSize, textH)};
    } else if (m.type == message_type::kMeetingRecording) {
        const int w = qMin(kRecordingCardWidth, contentMax);
        body = {w, previewHeight(w) + recordingFooterHeight(m)};
    } else if (m.type == message_type::kCallRecord) {
        // The text wraps in what the icon and its gap leave, and paint draws it from that same
        // offset.
        const int textMax = contentMax - kCallIconSize - kCallIconGap;
        out->text = layoutRichText(callText(m), kTextSize, textMax, {});
        const QSize t = richTextSize(*out->text, kTextSize);
        body = {kCallIconSize + kCallIconGap + t.width(), qMax(kCallIconSize, t.height())};
    } else if (m.type == message_type::kMeetingInvite) {
        // The height does not depend on the content because each text on the card is drawn as a
        // single elided line.
        body = {qMin(kInviteWidth, contentMax), inviteHeight()};
    } else {
        QList<QTextLayout::FormatRange> formats;
        const QColor mention = rgba(in.isMine ? kMineMention : kOthersMention);
        // The flag tells mentionRanges whether the message names any mentioned users. Each range
        // found gets its own weight and colour, which take precedence over the pen at drawing
        // time.
        for (const auto& range : bubble_format::mentionRanges(m.content, !m.atUsers.isEmpty())) {
            QTextLayout::FormatRange f;
            f.start = range.start;
            f.length = range.length;
            f.format.setFontWeight(QFont::DemiBold);
            f.format.setForeground(mention);
            formats.append(f);
        }
        out->text = layoutRichText(m.content, kTextSize, contentMax, formats);
        body = richTextSize(*out->text, kTextSize);
    }

    // The quote takes the full content width, which grows for it up to the bubble's limit.
    int contentW = body.width();
    int quoteH = 0;
    // A quote can widen the bubble but not the body: with a body of 80 and a quote needing 170,
    // contentW becomes 170, or contentMax if that is less, and the body stays 80 wide at the left.
    if (auto quote = quoteText(in)) {
        const QFont font = AppTheme::font(kQuoteSize);
        const int quoteTextMax = contentMax - 2 * kQuotePaddingH;
        out->quoteLines = wrapLines(*quote, font, quoteTextMax, kQuoteLines);
        contentW = qMax(contentW, qMin(contentMax, widestLine(font, out->quoteLines) +
                                                       2 * kQuotePaddingH));
        quoteH = QFontMetrics(font).height() * out->quoteLines.size() + 2 * kQuotePaddingV;
    }

    // Column: name, bubble, status line.
    int y = kRowPaddingV;
    const int bubbleW = contentW + 2 * padH;
    // quoteH of 0 stands for no quote, in which case its gap is left out as well.
    const int bubbleH = (quoteH > 0 ? quoteH + kQuoteGap : 0) + body.height() + 2 * padV;
    const int columnRight = rowWidth - kRowPaddingH;
    const int columnLeft = kRowPaddingH + side;
    if (!in.isMine) {
        // Set for other people's messages alone. For own ones the rectangle stays null, which the
        // height calculation at the end relies on.
        out->avatar = QRect(kRowPaddingH, kRowPaddingV, kAvatarSize, kAvatarSize);
        const int nameH = textLineHeight(kNameSize);
        // The name may use the widest bubble allowed, so a short message does not cut the sender's
        // name to its own width.
        out->name = QRect(columnLeft, y, bubbleMax, nameH);
        y += nameH + kNameGap;
    }
    // Own bubbles are placed from the right edge, which is why their width has to be final before
    // this point.
    const int bubbleX = in.isMine ? columnRight - bubbleW : columnLeft;
    out->bubble = QRect(bubbleX, y, bubbleW, bubbleH);
    int cy = y + padV;
    if (quoteH > 0) {
        out->quote = QRect(bubbleX + padH, cy, contentW, quoteH);
        cy += quoteH + kQuoteGap;
    }
    out->body = QRect(bubbleX + padH, cy, body.width(), body.height());
    if (m.type == message_type::kMeetingInvite) {
        // Measured up from the bottom of the body, so the button keeps its margin there whatever
        // the font heights above it.
        out->inviteButton = QRect(out->body.left() + kInvitePadding,
                                  out->body.bottom() + 1 - kInvitePadding - kInviteButtonHeight,
                                  out->body.width() - 2 * kInvitePadding, kInviteButtonHeight);
    }
    y = out->bubble.bottom() + 1 + kStatusGap;

    // Status line, laid out from the row's side: failed mark or spinner, time, read label.
    const QFont timeFont = AppTheme::font(kTimeSize);
    const QString time = bubble_format::formatTime(m.createdAt);
    const int timeW = textWidth(timeFont, time);
    const bool failed = in.isMine && m.sendFailed;
    // Failure hides the pending spinner, so at most one of the two marks precedes the time.
    const bool pending = in.isMine && m.isPending && !m.sendFailed;
    int retryW = 0;
    if (failed) {
        // Mirrors paint: icon, 3 px, then the text in the same font. The whole strip is the tap
        // target for retrying.
        retryW = kStatusIconSize + 3 +
                 textWidth(AppTheme::font(kFileSizeTextSize), tr(QStringLiteral("im.sendFailedRetry")));
    }
    const int readW = in.readLabel ? textWidth(timeFont, *in.readLabel) : 0;
    // The total is needed before anything is placed, because an own row ends at columnRight. With
    // a 30 px time, a 6 px gap and a 24 px read label it is 60, and the line starts 60 px left of
    // that edge.
    int total = timeW;
    if (failed) total += retryW + kStatusItemGap;
    if (pending) total += kSpinnerSize + kStatusItemGap;
    if (in.readLabel) total += kReadLabelGap + readW;
    int x = in.isMine ? columnRight - total : columnLeft;
    if (failed) {
        out->retry = QRect(x, y, retryW, kStatusHeight);
        x += retryW + kStatusItemGap;
    }
    if (pending) {
        out->spinner = QRect(x, y + (kStatusHeight - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize);
        x += kSpinnerSize + kStatusItemGap;
    }
    out->time = QRect(x, y, timeW, kStatusHeight);
    x += timeW;
    // The label depends on its presence in the Inputs alone; isMine is not consulted, so the
    // caller decides which rows carry one.
    if (in.readLabel) out->readLabel = QRect(x + kReadLabelGap, y, readW, kStatusHeight);
    y += kStatusHeight + kRowPaddingV;
    // The avatar can reach lower than a short bubble with its status line, and the row must be
    // tall enough for both.
    out->height = qMax(y, out->avatar.isNull() ? 0 : out->avatar.bottom() + 1 + kRowPaddingV);
    return out;
}

// Goes from the status line into the bubble and from the specific to the general. A tap on a retry
// strip or read label that is not enabled gives none, whereas a disabled quote, call or invite
// falls through to the plain bubble result. Notices and recalled rows have no tappable part.
BubblePart MessageBubble::hitTest(const Layout& l, const Inputs& in, QPoint p) {
    if (l.kind != RowKind::bubble) return BubblePart::none;
    const MessageModel& m = in.message;
    if (!l.retry.isNull() && l.retry.contains(p)) {
        return in.canRetry ? BubblePart::retry : BubblePart::none;
    }
    if (!l.readLabel.isNull() && l.readLabel.contains(p)) {
        return in.canReadTap ? BubblePart::readLabel : BubblePart::none;
    }
    if (!l.bubble.contains(p)) return BubblePart::none;
    // Tested before the body, and just when quotes can be tapped; otherwise the point ends up as a
    // hit on the bubble.
    if (!l.quote.isNull() && l.quote.contains(p) && in.canQuoteTap) return BubblePart::quote;
    if (l.body.contains(p)) {
        if (m.type == message_type::kImage) return BubblePart::image;
        if (m.renderAsVideo() || m.type == message_type::kMeetingRecording) {
            return BubblePart::video;
        }
        if (m.type == message_type::kFile) return BubblePart::file;
        if (m.type == message_type::kCallRecord && in.canCallTap) return BubblePart::call;
        // Just the button joins; the rest of the card counts as the bubble.
        if (m.type == message_type::kMeetingInvite && in.canInviteTap &&
            l.inviteButton.contains(p)) {
            return BubblePart::inviteJoin;
        }
    }
    return BubblePart::bubble;
}

// Draws in the coordinates of the Layout, so the caller must have moved the painter to the row's
// origin. ctx.spinnerPainted is set to true when a spinner is drawn and is not cleared here, so a
// caller that relies on it has to reset it before painting.
void MessageBubble::paint(QPainter& p, const Layout& l, const Inputs& in, PaintContext& ctx) {
    const MessageModel& m = in.message;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor grey = rgba(kGreyText);

    if (l.kind != RowKind::bubble) {
        const QFont font = AppTheme::font(kNoticeSize);
        if (l.kind == RowKind::notice) {
            ThemePainter::fillRoundedRect(p, l.body, kNoticeBoxRadius, rgba(kNoticeBox));
        }
        // Takes off the box padding that layout added, leaving the area the lines were measured
        // for. The recalled text has no box and uses the body as it is.
        const QRect text = l.kind == RowKind::notice
                               ? l.body.adjusted(kNoticeBoxPaddingH, kNoticeBoxPaddingV,
                                                 -kNoticeBoxPaddingH, -kNoticeBoxPaddingV)
                               : l.body;
        p.setFont(font);
        p.setPen(grey);
        const int lineH = QFontMetrics(font).height();
        for (int i = 0; i < l.lines.size(); ++i) {
            // One extra pixel on each side keeps the text centred and gives slack to a line that
            // is exactly as wide as the box.
            p.drawText(QRect(text.left() - 1, text.top() + i * lineH, text.width() + 2, lineH),
                       Qt::AlignHCenter | Qt::AlignVCenter, l.lines[i]);
        }
        p.restore();
        return;
    }

    const bool mine = in.isMine;
    const QColor fg = mine ? QColor(Qt::white) : rgba(kOthersText);
    if (!mine) {
        const QString url = resolved(m.senderAvatar);
        // Any state but Loaded shows the placeholder made from the sender's name, so the avatar's
        // place is filled while loading and after a failure.
        if (!url.isEmpty() && ctx.images &&
            ctx.images->request(url) == BubbleImages::State::Loaded) {
            AvatarWidget::paintImage(p, l.avatar, ctx.images->image(url), AvatarShape::circle);
        } else {
            AvatarWidget::paintPlaceholder(p, l.avatar, m.senderName, AvatarShape::circle);
        }
        ThemePainter::drawElidedText(p, l.name, m.senderName, AppTheme::font(kNameSize), grey);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(rgba(mine ? kMineColor : kOthersColor));
    p.drawPath(bubblePath(l.bubble, mine));

    if (!l.quote.isNull()) {
        ThemePainter::fillRoundedRect(p, l.quote, kQuoteRadius,
                                      mine ? withAlpha(Qt::white, 0.15) : rgba(kQuoteOthers));
        const QFont font = AppTheme::font(kQuoteSize);
        p.setFont(font);
        p.setPen(mine ? withAlpha(Qt::white, 0.85) : rgba(AppTheme::kTextBody));
        const int lineH = QFontMetrics(font).height();
        for (int i = 0; i < l.quoteLines.size(); ++i) {
            // The line height must come from the same font as in layout, where quoteH was derived
            // from it. The extra pixel of width is slack for a line that fits exactly.
            p.drawText(QRect(l.quote.left() + kQuotePaddingH, l.quote.top() + kQuotePaddingV +
                                                                   i * lineH,
                             l.quote.width() - 2 * kQuotePaddingH + 1, lineH),
                       Qt::AlignLeft | Qt::AlignVCenter, l.quoteLines[i]);
        }
    }

    // In a QRectF, right() and bottom() are the true edges, left + width and top + height, so the
    // + 1 correction needed for QRect edges in layout does not apply below.
    const QRectF body = l.body;
    if (m.type == message_type::kImage) {
        QPainterPath clip = ThemePainter::roundedPath(body, kImageRadius);
        // The clip to rounded corners lasts until the matching restore; without that pair the
        // status line would be clipped away.
        p.save();
        p.setClipPath(clip);
        const QString url = resolved(m.fileUrl);
        // With no image store the picture is treated as still loading and shows the spinner.
        const auto state = ctx.images ? ctx.images->request(url) : BubbleImages::State::Loading;
        if (state == BubbleImages::State::Loaded) {
            drawCover(p, body, ctx.images->image(url));
        } else {
            p.fillRect(body, rgba(kImagePlaceholder));
            if (state == BubbleImages::State::Loading) {
                const QRectF s(body.center() - QPointF(10, 10), QSizeF(20, 20));
                BubbleGlyphs::paintSpinner(p, s, Qt::white, ctx.spinnerPhase);
                // Tells the caller that this row holds something animated, whose phase comes in
                // through ctx.spinnerPhase.
                ctx.spinnerPainted = true;
            } else {
                // Icon and caption are centred as one block: the icon runs from 24 above the
                // centre to 4 below, the caption from 8 to 28 below.
                const QRectF icon(body.center() - QPointF(14, 24), QSizeF(28, 28));
                BubbleGlyphs::paint(p, icon, Glyph::brokenImage, withAlpha(Qt::white, 0.6));
                p.setFont(AppTheme::font(kQuoteSize));
                p.setPen(withAlpha(Qt::white, 0.7));
                p.drawText(QRectF(body.left(), icon.bottom() + 4, body.width(), 20),
                           Qt::AlignHCenter | Qt::AlignTop,
                           tr(QStringLiteral("im.imageLoadFailed")));
            }
        }
        p.restore();
    } else if (m.renderAsVideo() || m.type == message_type::kMeetingRecording) {
        p.save();
        p.setClipPath(ThemePainter::roundedPath(body, kCardRadius));
        p.fillRect(body, rgba(kMediaBackdrop));
        const QRectF preview(body.left(), body.top(), body.width(), previewHeight(l.body.width()));
        paintPreview(p, preview, m, ctx);
        // layout tests renderAsVideo() first and then reserves no footer, so a recording shown as
        // a video must skip it here too.
        if (m.type == message_type::kMeetingRecording && !m.renderAsVideo()) {
            const QFont badgeFont = AppTheme::font(kRecordingTimeSize);
            const QString badge = tr(QStringLiteral("im.meetingRecording"));
            const qreal rowTop = preview.bottom() + kCardInnerPadding;
            const int titleH = textLineHeight(kRecordingTitleSize);
            // The taller of badge and title sets the row, and the badge is centred in it.
            // recordingFooterHeight makes the same choice.
            const qreal rowH = qMax(kBadgeHeight, titleH);
            const QRectF badgeRect(body.left() + kCardInnerPadding,
                                   rowTop + (rowH - kBadgeHeight) / 2,
                                   textWidth(badgeFont, badge) + 2 * kBadgePaddingH, kBadgeHeight);
            ThemePainter::fillRoundedRect(p, badgeRect, 3, rgba(kBadgeColor));
            p.setFont(badgeFont);
            p.setPen(Qt::white);
            p.drawText(badgeRect, Qt::AlignCenter, badge);
            // The title gets what is left between the badge, a 6 px gap and the right padding, and
            // is elided to that.
            const QRectF title(badgeRect.right() + 6, rowTop,
                               body.right() - kCardInnerPadding - badgeRect.right() - 6, rowH);
            ThemePainter::drawElidedText(p, title, m.recordingTitle(),
                                         AppTheme::font(kRecordingTitleSize), Qt::white);
            const QString when = m.recordingTime();
            if (!when.isEmpty()) {
                const QRectF timeRect(body.left() + kCardInnerPadding, rowTop + rowH + 2,
                                      body.width() - 2 * kCardInnerPadding,
                                      textLineHeight(kRecordingTimeSize));
                ThemePainter::drawElidedText(p, timeRect, when, AppTheme::font(kRecordingTimeSize),
                                             withAlpha(Qt::white, 0.6));
            }
        }
        p.restore();
    } else if (m.type == message_type::kFile) {
        const QRectF icon(body.left(), body.top() + (body.height() - kFileIconSize) / 2.0,
                          kFileIconSize, kFileIconSize);
        BubbleGlyphs::paint(p, icon, Glyph::file, mine ? QColor(Qt::white) : rgba(kMineColor));
        QFont nameFont = AppTheme::font(kTextSize);
        // Underlining does not change the advance of the text, so the lines wrapped with the plain
        // font in layout still fit.
        nameFont.setUnderline(true);
        const int lineH = QFontMetrics(nameFont).height();
        const qreal textX = icon.right() + kFileIconGap;
        const qreal textW = body.right() - textX + 1;
        p.setFont(nameFont);
        p.setPen(fg);
        for (int i = 0; i < l.lines.size(); ++i) {
            p.drawText(QRectF(textX, body.top() + i * lineH, textW, lineH),
                       Qt::AlignLeft | Qt::AlignVCenter, l.lines[i]);
        }
        if (m.fileSize > 0) {
            const QFont sizeFont = AppTheme::font(kFileSizeTextSize);
            p.setFont(sizeFont);
            p.setPen(mine ? withAlpha(Qt::white, 0.8) : grey);
            p.drawText(QRectF(textX, body.top() + l.lines.size() * lineH + 2, textW,
                              QFontMetrics(sizeFont).height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       bubble_format::formatFileSize(m.fileSize));
        }
    } else if (m.type == message_type::kCallRecord) {
        const QRectF icon(body.left(), body.top() + (body.height() - kCallIconSize) / 2.0,
                          kCallIconSize, kCallIconSize);
        BubbleGlyphs::paint(p, icon, m.callType() == 2 ? Glyph::videoCamera : Glyph::telephone,
                            fg);
        p.setPen(fg);
        // The lines carry positions relative to the text's own origin, so just the top-left corner
        // is given.
        if (l.text) l.text->draw(&p, QPointF(icon.right() + kCallIconGap, body.top()));
    } else if (m.type == message_type::kMeetingInvite) {
        // The card covers the body inside the bubble already drawn. An own card has the bubble's
        // colour and blends in; the other side's card is white and needs the thin border to stand
        // out.
        if (mine) {
            ThemePainter::fillRoundedRect(p, body, kInviteRadius, rgba(kMineColor));
        } else {
            ThemePainter::fillRoundedRect(p, body, kInviteRadius, Qt::white);
            ThemePainter::strokeRoundedRect(p, body, kInviteRadius, rgba(kInviteBorder), 0.5);
        }
        const QColor label = mine ? withAlpha(Qt::white, 0.85) : rgba(AppTheme::kTextBody);
        // From here y advances by the amounts that inviteHeight() sums up, so a new line or gap
        // has to be added in both places.
        qreal y = body.top() + kInvitePadding;
        const qreal x = body.left() + kInvitePadding;
        const qreal w = body.width() - 2 * kInvitePadding;
        const int labelH = qMax(kInviteIconSize, textLineHeight(kInviteLabelSize));
        BubbleGlyphs::paint(p, QRectF(x, y + (labelH - kInviteIconSize) / 2.0, kInviteIconSize,
                                      kInviteIconSize),
                            Glyph::videoCamera, mine ? QColor(Qt::white) : rgba(kMineColor));
        ThemePainter::drawElidedText(p, QRectF(x + kInviteIconSize + 4, y, w - kInviteIconSize - 4,
                                               labelH),
                                     QStringLiteral("会议邀请"), AppTheme::font(kInviteLabelSize),
                                     label);
        y += labelH + kInviteRowGap;
        const int titleH = textLineHeight(kInviteTitleSize);
        ThemePainter::drawElidedText(p, QRectF(x, y, w, titleH), m.inviteTitle(),
                                     AppTheme::font(kInviteTitleSize, QFont::DemiBold), fg);
        y += titleH + kInviteRowGap / 2;
        ThemePainter::drawElidedText(p, QRectF(x, y, w, textLineHeight(kInviteLabelSize)),
                                     QStringLiteral("会议号：") + m.inviteCode(),
                                     AppTheme::font(kInviteLabelSize), label);
        // Taken from the Layout, not from y, so the painted button and the area hitTest accepts
        // are the same.
        const QRectF button = l.inviteButton;
        const bool enabled = in.canInviteTap;
        QColor fill = mine ? QColor(Qt::white) : rgba(kMineColor);
        QColor text = mine ? rgba(kMineColor) : QColor(Qt::white);
        // The paler colours go with canInviteTap being false, the same flag that makes hitTest
        // refuse the button.
        if (!enabled) {
            fill = mine ? withAlpha(Qt::white, 0.5) : rgba(AppTheme::kPrimaryDisabled);
            text = mine ? withAlpha(rgba(kMineColor), 0.6) : withAlpha(Qt::white, 0.9);
        }
        ThemePainter::fillRoundedRect(p, button, 6, fill);
        const QFont buttonFont = AppTheme::font(13, QFont::DemiBold);
        const QString join = QStringLiteral("加入会议");
        // Icon 16, gap 4 and the text are centred together. With a 52 px text this is 72; the text
        // then starts 20 px in and gets 72 - 19 = 53, one pixel of slack.
        const qreal contentW = 16 + 4 + textWidth(buttonFont, join);
        const qreal cx = button.center().x() - contentW / 2;
        BubbleGlyphs::paint(p, QRectF(cx, button.center().y() - 8, 16, 16), Glyph::logIn, text);
        p.setFont(buttonFont);
        p.setPen(text);
        p.drawText(QRectF(cx + 20, button.top(), contentW - 19, button.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, join);
    } else if (l.text) {
        // Text without a format of its own takes the pen; mention runs carry their colour.
        p.setPen(fg);
        l.text->draw(&p, body.topLeft());
    }

    // Status line.
    if (!l.retry.isNull()) {
        // QRect::center() is computed from inclusive edges and falls short of the true middle: for
        // rows 0 to 14 it gives 7 where the middle is 7.5, and the 0.5 makes up for it.
        const QRectF icon(l.retry.left(), l.retry.center().y() - kStatusIconSize / 2.0 + 0.5,
                          kStatusIconSize, kStatusIconSize);
        BubbleGlyphs::paint(p, icon, Glyph::error, rgba(kFailedColor));
        p.setFont(AppTheme::font(kFileSizeTextSize));
        p.setPen(rgba(kFailedColor));
        // The text rectangle keeps the full strip width although it starts after the icon, so it
        // reaches past the strip and does not cut the text.
        p.drawText(QRectF(icon.right() + 3, l.retry.top(), l.retry.width(), l.retry.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, tr(QStringLiteral("im.sendFailedRetry")));
    }
    if (!l.spinner.isNull()) {
        BubbleGlyphs::paintSpinner(p, l.spinner, grey, ctx.spinnerPhase);
        ctx.spinnerPainted = true;
    }
    p.setFont(AppTheme::font(kTimeSize));
    p.setPen(grey);
    // Two pixels of slack at the right, beyond the measured width, keep the last digit from being
    // clipped; the read label gets the same.
    p.drawText(l.time.adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignVCenter,
               bubble_format::formatTime(m.createdAt));
    // The optional is checked as well as the rectangle, because it is dereferenced here and the
    // Inputs may have lost their label since the layout was made.
    if (!l.readLabel.isNull() && in.readLabel) {
        p.drawText(l.readLabel.adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   *in.readLabel);
    }
    p.restore();
}

}  // namespace app
