#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace app {

// A large painted icon of the conversation list screens' empty, error and loading views.
class ConversationListIcon : public QWidget {
    Q_OBJECT
public:
    enum class Kind { spinner, error, chatBubbleOutline };

    static constexpr int kSpinnerStepMs = 30;

    ConversationListIcon(Kind kind, int size, QColor color, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Kind kind_;
    QColor color_;
    qreal phase_ = 0;
    QTimer spin_;
};

}  // namespace app
