#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace app {

// The directory's line icons, drawn so that they look the same on every platform.
class ContactGlyph : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        people,
        chatBubble,
        videoCamera,
        arrowDown,
        arrowRight,
        refresh,
        error,
        search
    };

    ContactGlyph(Kind kind, int size, QColor color, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);

    static void paint(QPainter& painter, const QRectF& box, Kind kind, const QColor& color);
    static QIcon icon(Kind kind, int size, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QColor color_;
};

}  // namespace app
