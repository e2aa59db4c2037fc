#pragma once

#include <QAbstractButton>

namespace app {

// An on/off switch: a rounded track, blue when on, with a white knob.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 44;
    static constexpr int kHeight = 24;
    static constexpr int kKnobInset = 3;

    explicit SettingsSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace app
