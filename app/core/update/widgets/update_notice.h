#pragma once

#include <QTimer>
#include <chrono>

#include "shared/widgets/plain_label.h"

namespace app {

// A short notice near the bottom of a window that hides itself: the outcome of an update check
// that opened no dialog, or an install that failed after its dialog closed.
class UpdateNotice : public PlainLabel {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{4000};
    static constexpr int kBottomMargin = 32;
    static constexpr int kMaxWidth = 420;
    static constexpr int kMinWidth = 160;
    static constexpr int kSideMargin = 16;
    static constexpr QRgb kBackground = 0xE6333333;
    static constexpr int kTextSize = 13;

    // Shows |text| over |context|'s window (replacing a notice shown there); null without a window.
    static UpdateNotice* show(QWidget* context, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit UpdateNotice(QWidget* host);
    void place();

    QTimer hideTimer_;
};

}  // namespace app
