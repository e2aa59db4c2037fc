/*
 * Draws the rows of the chat-history list and works out how tall they are. The constructor
 * measures the fonts once; sizeHint adds up those numbers and the line count the model holds for
 * the row, and paint walks down the same stack of pill, chip and text. paintText then fits the
 * real text into that many lines. A change to the vertical spacing has to be made in both sizeHint
 * and paint, or rows overlap or leave gaps.
 */
#include "features/im/widgets/chat_history_delegate.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "core/theme/app_theme.h"
#include "features/im/widgets/chat_history_model.h"
#include "features/im/widgets/chat_history_rules.h"

namespace app {

namespace {

// The font sizes feed the row heights through the constructor, and so do the vertical paddings;
// the horizontal ones only widen the pill and the chip.
constexpr int kPillFontSize = 11;
constexpr int kSmallFontSize = 12;
constexpr int kTextFontSize = 14;
constexpr int kPillPaddingH = 8;
constexpr int kPillPaddingV = 1;
constexpr qreal kPillRadius = 8;
constexpr int kChipPaddingH = 6;
constexpr int kChipPaddingV = 1;
constexpr qreal kChipRadius = 4;
constexpr QRgb kPillFill = 0xFFF2F3F5;
constexpr QRgb kChipFill = 0xFFE8F0FF;
constexpr QRgb kFocusFill = 0xFFF2F3F5;

}  // namespace

// Members are initialised in the order the class declares them, so the fonts must stay declared
// ahead of the metrics and heights computed from them. With a pill font 14 pixels high,
// pillHeight_ is 14 + 2 * 1 = 16.
ChatHistoryDelegate::ChatHistoryDelegate(const ChatHistoryModel* model, int textWidth,
                                         QObject* parent)
    : QStyledItemDelegate(parent),
      model_(model),
      textWidth_(textWidth),
      pillFont_(AppTheme::font(kPillFontSize)),
      smallFont_(AppTheme::font(kSmallFontSize)),
      textFont_(AppTheme::font(kTextFontSize)),
      textMetrics_(textFont_),
      pillHeight_(QFontMetrics(pillFont_).height() + 2 * kPillPaddingV),
      chipHeight_(QFontMetrics(smallFont_).height() + 2 * kChipPaddingV),
      lineSpacing_(QFontMetrics(textFont_).lineSpacing()) {}

// Stops adding at the first character that passes the width. With a width of 500 and advances of
// 14, 35 characters (490) give 1 and a 36th (504) gives 2. Empty text gives 1, so its row keeps
// the height of a line.
int ChatHistoryDelegate::linesFor(const QString& text) const {
    if (text.contains(QLatin1Char('\n'))) return kMaxLines;
    qreal width = 0;
    for (QChar c : text) {
        width += textMetrics_.horizontalAdvance(c);
        if (width > textWidth_) return kMaxLines;
    }
    return 1;
}

QSize ChatHistoryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int row = index.row();
    // With a chip 18 high, a line spacing of 20 and two lines this is 6 + 18 + 6 + 40 + 6 = 76,
    // plus the pill on a row that starts a day.
    const int height = messageTop(model_->startsDay(row)) + kPaddingV + chipHeight_ + kSpacing +
                       lineSpacing_ * model_->linesAt(row) + kPaddingV;
    return {textWidth_ + 2 * kPaddingH, height};
}

void ChatHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const int row = index.row();
    const MessageModel& m = model_->messageAt(row);
    const bool startsDay = model_->startsDay(row);
    // The view hands the same painter to row after row, so the hint, font and pen set here must be
    // undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;

    if (startsDay) {
        const QString label = chat_history::formatDayLabel(m.createdAt, QDate::currentDate());
        const QFontMetrics fm(pillFont_);
        const int w = fm.horizontalAdvance(label) + 2 * kPillPaddingH;
        const QRect pill(r.left() + (r.width() - w) / 2, r.top(), w, pillHeight());
        QPainterPath path;
        path.addRoundedRect(QRectF(pill), kPillRadius, kPillRadius);
        painter->fillPath(path, QColor::fromRgba(kPillFill));
        painter->setFont(pillFont_);
        painter->setPen(QColor::fromRgba(AppTheme::kTextTertiary));
        painter->drawText(pill, Qt::AlignCenter, label);
    }

    const QRect message = r.adjusted(0, messageTop(startsDay), 0, 0);
    // The row the keyboard is on, while the list has the keyboard.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus())
        painter->fillRect(message, QColor::fromRgba(kFocusFill));

    const QFontMetrics small(smallFont_);
    const int top = message.top() + kPaddingV;
    const int chipW = small.horizontalAdvance(m.senderName) + 2 * kChipPaddingH;
    const QRect chip(message.left() + kPaddingH, top, chipW, chipHeight_);
    QPainterPath chipPath;
    chipPath.addRoundedRect(QRectF(chip), kChipRadius, kChipRadius);
    painter->fillPath(chipPath, QColor::fromRgba(kChipFill));
    painter->setFont(smallFont_);
    painter->setPen(QColor::fromRgba(AppTheme::kPrimary));
    painter->drawText(chip, Qt::AlignCenter, m.senderName);
    painter->setPen(QColor::fromRgba(AppTheme::kTextTertiary));
    // QRect::right() is the last pixel inside, hence the + 1. With chip.right() at 99 and
    // message.right() at 559 the time starts at 106 and is 454 wide, ending on 559.
    const QRect time(chip.right() + 1 + kSpacing, top, message.right() - chip.right() - kSpacing,
                     chip.height());
    painter->drawText(time, Qt::AlignLeft | Qt::AlignVCenter,
                      chat_history::formatTime(m.createdAt));

    // A copy, so that the strike-out of a recalled message does not stay in textFont_ for other
    // rows.
    QFont font = textFont_;
    font.setStrikeOut(m.revokedAt.has_value());
    painter->setFont(font);
    painter->setPen(QColor::fromRgba(m.revokedAt ? AppTheme::kTextTertiary : AppTheme::kTextPrimary));
    const int lines = model_->linesAt(row);
    const QRect text(message.left() + kPaddingH, chip.bottom() + 1 + kSpacing, textWidth_,
                     lineSpacing_ * lines);
    paintText(painter, text, model_->textAt(row), lines);
    painter->restore();
}

// Wraps the first |lines| - 1 lines and puts the remainder on one last, elided line. With one line
// the loop does not run and the whole text is elided. Font and pen come from the painter, so the
// caller must set both first.
void ChatHistoryDelegate::paintText(QPainter* painter, const QRect& rect, const QString& text,
                                    int lines) const {
    QString laid = text;
    // QTextLayout breaks a line at this separator but not at a plain newline.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics fm(painter->font());
    QTextLayout layout(laid, painter->font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    qreal y = 0;
    int shown = 0;
    int lastStart = 0;
    while (shown < lines - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        y += fm.lineSpacing();
        ++shown;
        lastStart = line.textStart() + line.textLength();
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) layout.lineAt(i).draw(painter, rect.topLeft());
    // Nothing is left when the wrapped line held the whole text, for example when linesFor counted
    // 2 for a text that fits in one.
    if (lastStart >= laid.size()) return;
    // The last line takes what is left, up to its break, cut with an ellipsis when it is more.
    QString rest = laid.mid(lastStart);
    const qsizetype lineBreak = rest.indexOf(QChar::LineSeparator);
    // For "a\nb\nc" the rest is "b", a break and "c": the break is at 1 and 2 < 3, so there is
    // more. A break that ends the text does not count.
    const bool more = lineBreak >= 0 && lineBreak + 1 < rest.size();
    if (lineBreak >= 0) rest.truncate(lineBreak);
    QString shownText = fm.elidedText(rest, Qt::ElideRight, rect.width());
    // elidedText adds an ellipsis only to text that is too wide, so a short "b" with more below it
    // would look complete. It becomes "b…", elided again to stay within the width.
    if (more && shownText == rest)
        shownText = fm.elidedText(rest + QChar(0x2026), Qt::ElideRight, rect.width());
    painter->drawText(QRect(rect.left(), rect.top() + static_cast<int>(y), rect.width(),
                            fm.lineSpacing()),
                      Qt::AlignLeft | Qt::AlignVCenter, shownText);
}

}  // namespace app
