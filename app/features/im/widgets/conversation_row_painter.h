#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include "shared/widgets/avatar_shape.h"

class QPainter;

namespace app {

// What the narrow conversation item and the wide layout's row paint alike: the background, the
// avatar, the name with the time at its end, the preview line and the small tags, placed by the
// row's metrics. Each row adds its own marks (tags, badge, divider) on the geometry given here.
class ConversationRowPainter {
public:
    struct Metrics {
        int paddingH;
        int avatarSize;
        int gap;  // between the avatar and the texts
        int nameSize;
        QFont::Weight nameWeight;
        int timeSize;
        int previewSize;
        int lineGap;  // between the name and the preview line
        AvatarShape avatarShape;
    };
    static constexpr QRgb kHoverBackground = 0xFFF7F8FA;
    static constexpr qreal kTagRadius = 3;

    // Saves |painter|'s state until the painter goes; |rect| is the row's.
    ConversationRowPainter(QPainter& painter, const QRect& rect, const Metrics& metrics);
    ~ConversationRowPainter();
    ConversationRowPainter(const ConversationRowPainter&) = delete;
    ConversationRowPainter& operator=(const ConversationRowPainter&) = delete;

    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

    QPainter& painter() const { return p_; }
    const QRectF& avatarRect() const { return avatarRect_; }
    qreal left() const { return left_; }    // where the texts start
    qreal right() const { return right_; }  // where they end
    qreal top() const { return top_; }      // of the name line
    qreal lineTop() const { return lineTop_; }  // of the preview line
    const QFontMetricsF& nameMetrics() const { return nameMetrics_; }
    const QFontMetricsF& previewMetrics() const { return previewMetrics_; }
    qreal timeAdvance(const QString& time) const { return timeMetrics_.horizontalAdvance(time); }

    void paintBackground(QRgb colour);
    // The picture, or the placeholder from |name| while it is null.
    void paintAvatar(const QString& name, const QImage& avatar);
    // |name| cut to |width| from |x| on the name line; returns what was drawn.
    QString paintName(qreal x, qreal width, const QString& name, QRgb colour);
    // |time| at the end of the name line, in a box |width| wide.
    void paintTime(const QString& time, qreal width);
    // |text| on one line (line breaks as spaces), cut to |width| from |x| on the preview line.
    void paintPreview(qreal x, qreal width, QString text, QRgb colour);
    // A small rounded tag with |text| centred.
    void paintTag(const QRectF& box, const QFont& font, const QString& text, QRgb background,
                  QRgb colour);

private:
    QPainter& p_;
    QRect rect_;
    QFont nameFont_;
    QFont timeFont_;
    QFont previewFont_;
    QFontMetricsF nameMetrics_;
    QFontMetricsF timeMetrics_;
    QFontMetricsF previewMetrics_;
    AvatarShape shape_;
    QRectF avatarRect_;
    qreal left_;
    qreal right_;
    qreal top_;
    qreal lineTop_;
};

}  // namespace app
