#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace app {

// A QR code of a text, drawn dark on white inside a light rounded square.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 200;
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 12;      // between the square's edge and the white field
    static constexpr int kQuietModules = 2;  // white modules around the code inside the field
    static constexpr QRgb kSquare = 0xFFF3F4F6;
    static constexpr QRgb kModule = 0xFF111111;

    // The modules of a code, row by row; empty when the text cannot be encoded.
    struct Matrix {
        int width = 0;
        std::vector<bool> dark{};
        bool isEmpty() const { return width == 0; }
        bool at(int x, int y) const { return dark[std::size_t(y) * width + x]; }
    };

    // Medium error correction, the smallest version that holds |text|.
    static Matrix encode(const QString& text);

    explicit QrCodeView(QWidget* parent = nullptr);

    // An empty text draws the square alone.
    void setText(const QString& text);
    const QString& text() const { return text_; }
    const Matrix& matrix() const { return matrix_; }

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Matrix matrix_;
};

}  // namespace app
