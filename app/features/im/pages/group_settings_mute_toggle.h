#pragma once

#include <QWidget>

namespace app {

// The mute-everyone row: label, grey tip and a switch showing the current value. A tap anywhere on
// the row emits toggled() with the opposite of the shown value; the owner decides what is shown.
class GroupSettingsMuteToggle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kSwitchWidth = 44;
    static constexpr int kSwitchHeight = 24;
    static constexpr QRgb kSwitchOff = 0xFFDCDFE6;

    explicit GroupSettingsMuteToggle(bool value, QWidget* parent = nullptr);

    bool value() const { return value_; }
    void setValue(bool value);

signals:
    void toggled(bool wanted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool value_;
};

}  // namespace app
