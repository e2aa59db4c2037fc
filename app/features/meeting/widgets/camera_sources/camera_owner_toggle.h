#pragma once

#include <QAbstractButton>

namespace app {

// The enable/stop button in a camera-grid tile's corner: green with a stop mark while the source
// is enabled in the meeting, translucent black with a play mark otherwise.
class CameraOwnerToggle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QRgb kActiveFill = 0xFF059669;
    static constexpr QRgb kIdleFill = 0x8C000000;
    static constexpr int kRadius = 4;
    static constexpr int kPaddingH = 6;
    static constexpr int kPaddingV = 3;
    static constexpr int kIconSize = 14;
    static constexpr int kTextSize = 11;
    static constexpr int kGap = 3;

    CameraOwnerToggle(bool isActive, QWidget* parent = nullptr);

    void setActive(bool isActive);
    bool isActive() const { return active_; }
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool active_;
};

}  // namespace app
