#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "shared/widgets/avatar_shape.h"

class QPainter;

namespace app {

// The picture of a person or a conversation, size x size. Without a picture, or while it loads, or
// when it fails, a placeholder: the name's initial in white on a colour chosen by the name.
class AvatarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRoundedRadius = 12;
    static constexpr qreal kInitialSizeFactor = 0.4;
    static constexpr std::array<QRgb, 8> kPalette{0xFF2563EB, 0xFF1E40AF, 0xFF0EA5E9, 0xFF0891B2,
                                                  0xFF7C3AED, 0xFF4F46E5, 0xFF059669, 0xFFD97706};

    // |url| is an absolute URL or a server path; none or empty shows the placeholder.
    AvatarWidget(QString name, std::optional<QString> url, int size,
                 AvatarShape shape = AvatarShape::circle, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    const std::optional<QString>& url() const { return url_; }
    int avatarSize() const { return size_; }
    AvatarShape shape() const { return shape_; }

    void setName(const QString& name);
    void setUrl(const std::optional<QString>& url);
    void setAvatarSize(int size);
    void setShape(AvatarShape shape);

    // Whether the picture (not the placeholder) is shown.
    bool showsImage() const { return !image_.isNull(); }

    // The trimmed name's first character in upper case; "?" for an empty or blank name.
    static QString initialOf(const QString& name);
    // The sum of the untrimmed name's UTF-16 code units, modulo 8.
    static int colorIndexOf(const QString& name);
    static QColor backgroundColorOf(const QString& name);
    static qreal cornerRadius(AvatarShape shape, qreal size);

    // Painting for lists that draw avatars themselves.
    static void paintPlaceholder(QPainter& painter, const QRectF& rect, const QString& name,
                                 AvatarShape shape);
    // |image| scaled to cover |rect| (cropped, centred), clipped to the shape.
    static void paintImage(QPainter& painter, const QRectF& rect, const QImage& image,
                           AvatarShape shape);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();

    QString name_;
    std::optional<QString> url_;
    int size_;
    AvatarShape shape_;
    QString resolvedUrl_;
    QImage image_;
    QImage scaled_;  // image_ scaled to cover scaledFor_ device pixels
    QSize scaledFor_;
};

}  // namespace app
