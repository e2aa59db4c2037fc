/*
 * Encodes a text with libqrencode into a grid of modules and paints each dark one as a square of
 * whole pixels. setText() encodes once per new text and stores the grid; paintEvent() only reads
 * it, so repaints cost no encoding.
 */
#include "features/meeting/widgets/invite/qr_code_view.h"

#include <qrencode.h>

#include <QPainter>
#include <QPainterPath>
#include <memory>

namespace app {

QrCodeView::Matrix QrCodeView::encode(const QString& text) {
    if (text.isEmpty()) return {};
    const QByteArray bytes = text.toUtf8();
    // The deleter frees the library's result on every return path. A null result, as for a text
    // too long for a QR code, becomes the empty matrix.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) return {};
    Matrix matrix;
    matrix.width = code->width;
    matrix.dark.resize(std::size_t(code->width) * code->width);
    // The lowest bit of each byte is the module's colour; the others describe its role.
    for (std::size_t i = 0; i < matrix.dark.size(); ++i) matrix.dark[i] = code->data[i] & 1;
    return matrix;
}

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qrCode"));
    setFixedSize(kSize, kSize);
}

void QrCodeView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    matrix_ = encode(text);
    update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kSquare));
    p.drawRoundedRect(rect(), kRadius, kRadius);
    if (matrix_.isEmpty()) return;

    // Whole pixels per module keep the edges sharp for cameras and decoders.
    const int field = qMin(width(), height()) - 2 * kPadding;
    // For a code 25 modules wide, the field is 200 - 24 = 176 and modules is 29, so unit is 6,
    // side is 174 and the origin is at 13. The division's remainder widens the border around the
    // field.
    const int modules = matrix_.width + 2 * kQuietModules;
    // At least one pixel per module, even if the field then grows into the padding: the widest
    // code, 177 modules, needs 181 pixels.
    const int unit = qMax(1, field / modules);
    const int side = unit * modules;
    const QPoint origin((width() - side) / 2, (height() - side) / 2);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(origin, QSize(side, side)), Qt::white);
    const QPoint first = origin + QPoint(unit * kQuietModules, unit * kQuietModules);
    for (int y = 0; y < matrix_.width; ++y)
        for (int x = 0; x < matrix_.width; ++x)
            if (matrix_.at(x, y))
                p.fillRect(first.x() + x * unit, first.y() + y * unit, unit, unit,
                           QColor::fromRgba(kModule));
}

}  // namespace app
