#pragma once

#include <QAbstractButton>

namespace app {

// One tab of the meeting drawer's tab row: dark text over a 2 px accent line when selected,
// grey text alone otherwise.
class DrawerTab : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kLineWidth = 2;
    static constexpr int kFontSize = 14;
    static constexpr QRgb kSelectedText = 0xFF222222;
    static constexpr QRgb kText = 0xFF888888;

    DrawerTab(const QString& label, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

}  // namespace app
