#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QPainter;

namespace app {

// One choice of the layout dialog.
struct RoomLayoutOption {
    QString id;
    QString label;
};

// The choice of the video area's layout: the eight layouts, two per row, the current one marked
// in the accent blue. A tap on a cell gives its id; the close button, Escape or a tap beside the
// dialog give nothing.
class RoomLayoutDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 16;
    static constexpr int kCellGap = 10;
    static constexpr int kCellAspect = 4;  // width : height
    static constexpr int kTitleSize = 16;
    static constexpr QRgb kAccent = 0xFF2F6BFF;
    static constexpr QRgb kOutline = 0xFFE5E7EB;

    // The eight choices, in the dialog's order.
    static const QList<RoomLayoutOption>& options();
    // A small drawing of a layout in |rect|.
    static void paintLayoutIcon(QPainter& p, const QRectF& rect, const QString& id, const QColor& color);

    explicit RoomLayoutDialog(const QString& currentId, QWidget* parent = nullptr);

    // The chosen id, or none when the dialog was closed without a choice.
    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString currentId);

    QAbstractButton* cell(const QString& id) const;
    QAbstractButton* closeButton() const { return close_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void chosen(const QString& id);
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int cellHeight(int width) const;
    void placeCells();

    QString current_;
    QList<QAbstractButton*> cells_;
    QAbstractButton* close_ = nullptr;
    QWidget* header_ = nullptr;
};

}  // namespace app
