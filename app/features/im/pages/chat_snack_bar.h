#pragma once

#include <QLabel>
#include <QTimer>

namespace app {

// A short notice at the bottom of the chat screen that hides itself.
class ChatSnackBar : public QLabel {
    Q_OBJECT
public:
    static constexpr int kBottomMargin = 24;
    static constexpr int kMaxWidth = 420;

    explicit ChatSnackBar(QWidget* parent);

    void showText(const QString& text, QRgb background, int ms);
    // Keeps it centred near the bottom of its parent.
    void place();

private:
    QTimer hide_;
};

}  // namespace app
