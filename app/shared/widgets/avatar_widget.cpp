/*
 * Shows a picture cut to a circle or a rounded square, or a coloured initial while there is none.
 * reload() starts from url_ each time: it resolves the address, drops the old images and takes the
 * picture from the cache or from an asynchronous load. resolvedUrl_ also marks which load is
 * current, so a late picture for an older address is ignored. paintEvent() chooses between the two
 * static painters and keeps a copy scaled to device pixels. Setters that change only the look
 * repaint without loading.
 */
#include "shared/widgets/avatar_widget.h"

#include <QPainter>
#include <QPointer>

#include "core/storage/server_config.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "shared/widgets/image_cache.h"

namespace app {

AvatarWidget::AvatarWidget(QString name, std::optional<QString> url, int size, AvatarShape shape,
                           QWidget* parent)
    : QWidget(parent), name_(std::move(name)), url_(std::move(url)), size_(size), shape_(shape) {
    setFixedSize(size_, size_);
    reload();
}

void AvatarWidget::setName(const QString& name) {
    if (name_ == name) return;
    name_ = name;
    update();
}

// Setting the same address again does nothing, so it does not retry a picture that failed to load.
void AvatarWidget::setUrl(const std::optional<QString>& url) {
    if (url_ == url) return;
    url_ = url;
    reload();
}

// scaled_ needs no reset here: paintEvent() finds that scaledFor_ no longer matches and scales
// again from image_.
void AvatarWidget::setAvatarSize(int size) {
    if (size_ == size) return;
    size_ = size;
    setFixedSize(size_, size_);
    update();
}

void AvatarWidget::setShape(AvatarShape shape) {
    if (shape_ == shape) return;
    shape_ = shape;
    update();
}

QString AvatarWidget::initialOf(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // A character outside the basic plane takes two code units; half of it would draw as a box.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // Upper case can be longer than the character it came from: a name starting with "ß" gives
    // "SS".
    return trimmed.left(length).toUpper();
}

// "AB" sums to 65 + 66 = 131, and 131 % 8 = 3 picks the fourth colour. The order of the letters
// does not matter, so "BA" gets the same one; an empty name gets index 0.
int AvatarWidget::colorIndexOf(const QString& name) {
    quint64 sum = 0;
    for (const QChar unit : name) sum += unit.unicode();
    return int(sum % kPalette.size());
}

QColor AvatarWidget::backgroundColorOf(const QString& name) {
    return QColor::fromRgba(kPalette[size_t(colorIndexOf(name))]);
}

// A 40-pixel circle gets radius 20, while the rounded square keeps 12 at any size.
qreal AvatarWidget::cornerRadius(AvatarShape shape, qreal size) {
    return shape == AvatarShape::circle ? size / 2 : kRoundedRadius;
}

void AvatarWidget::paintPlaceholder(QPainter& painter, const QRectF& rect, const QString& name,
                                    AvatarShape shape) {
    ThemePainter::fillRoundedRect(painter, rect, cornerRadius(shape, rect.width()),
                                  backgroundColorOf(name));
    QFont font;
    font.setFamilies(AppTheme::fontFamilies());
    // A 40-pixel avatar gets a 16-pixel initial. The lower bound matters for tiny rectangles, as
    // QFont does not accept a pixel size of 0.
    font.setPixelSize(qMax(1, qRound(rect.height() * kInitialSizeFactor)));
    font.setWeight(QFont::DemiBold);
    // Saved and restored because a list passes in its own painter and goes on drawing with it.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, initialOf(name));
    painter.restore();
}

void AvatarWidget::paintImage(QPainter& painter, const QRectF& rect, const QImage& image,
                              AvatarShape shape) {
    // A null image has size 0 and would make the divisions below divide by zero.
    if (image.isNull() || rect.isEmpty()) return;
    // Cover: the image's middle part with the target's aspect ratio.
    const QSizeF target = rect.size();
    QSizeF source = image.size();
    // The larger ratio makes both sides cover the target. A 200x100 image on 40x40 has ratios 0.2
    // and 0.4; 0.4 gives a 100x100 source part, which starts at x = 50.
    const qreal scale = qMax(target.width() / source.width(), target.height() / source.height());
    source = QSizeF(target.width() / scale, target.height() / scale);
    const QRectF sourceRect((image.width() - source.width()) / 2,
                            (image.height() - source.height()) / 2, source.width(),
                            source.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(ThemePainter::roundedPath(rect, cornerRadius(shape, rect.width())));
    painter.drawImage(rect, image, sourceRect);
    painter.restore();
}

void AvatarWidget::reload() {
    const QString raw = url_.value_or(QString());
    resolvedUrl_ = raw.isEmpty() ? QString() : ServerConfig::instance().resolveUrl(raw);
    // Dropped before the lookup, so the previous picture is not shown under the new address while
    // the load runs.
    image_ = QImage();
    scaled_ = QImage();
    if (resolvedUrl_.isEmpty()) {
        update();
        return;
    }
    ImageCache& cache = ImageCache::instance();
    if (const auto hit = cache.cached(resolvedUrl_)) {
        image_ = *hit;
        update();
        return;
    }
    update();
    // The pointer and the address are parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda. The QPointer becomes
    // null if the widget is deleted during the wait.
    [](QPointer<AvatarWidget> self, QString url) -> QCoro::Task<void> {
        const QImage image = co_await ImageCache::instance().load(url);
        // A newer URL may have been set meanwhile.
        if (!self || self->resolvedUrl_ != url) co_return;
        // A null image simply leaves the placeholder in place.
        self->image_ = image;
        self->scaled_ = QImage();
        self->update();
    }(this, resolvedUrl_);
}

void AvatarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box(0, 0, size_, size_);
    if (image_.isNull()) {
        paintPlaceholder(painter, box, name_, shape_);
        return;
    }
    // Scaled once per size rather than at every paint: pictures are often far larger than avatars.
    const qreal ratio = devicePixelRatioF();
    // Size 40 at a ratio of 1.5 gives 60x60 pixels. A 200x100 picture is then scaled to 120x60,
    // and paintImage() crops its middle 60x60. Moving to a screen with another ratio changes
    // |pixels| and so renews the copy.
    const QSize pixels = (QSizeF(size_, size_) * ratio).toSize();
    if (scaled_.isNull() || scaledFor_ != pixels) {
        scaled_ = image_.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        scaledFor_ = pixels;
    }
    paintImage(painter, box, scaled_, shape_);
}

}  // namespace app
