#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;

namespace app {

// A list row of the meeting's pickers: check box, avatar, name and an optional grey line below
// it. A tap anywhere toggles, unless the row is disabled; a disabled row is greyed. An enabled
// row is a Tab stop: Enter or Space toggles it while it has the focus, and a frame marks it. A
// toggle changes the row in place, so the focus stays on it. The row keeps its clicks: none
// reaches a dialog's barrier behind it.
class CheckablePersonRow : public QWidget {
public:
    static constexpr int kNameSize = 14;
    static constexpr int kSubtitleSize = 12;
    static constexpr qreal kFocusRadius = 6;

    // Takes ownership of |avatar|.
    CheckablePersonRow(bool checked, bool disabled, QWidget* avatar, const QString& name,
                       const QString& subtitle, std::function<void()> toggle, QWidget* parent);

    // The height of a row with an avatar of |avatarSize| pixels, with the grey line or without.
    static int heightFor(int avatarSize, bool withSubtitle);

    // Ticks or unticks the box in place (a disabled row stays unticked).
    void setChecked(bool checked);
    bool isChecked() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> toggle_;
    bool disabled_;
    QCheckBox* box_;
};

}  // namespace app
