#pragma once

#include <QTimer>

#include "shared/widgets/plain_label.h"

namespace app {

// A short notice at the bottom of the chat screen that hides itself.
class ChatSnackBar : public PlainLabel {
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
