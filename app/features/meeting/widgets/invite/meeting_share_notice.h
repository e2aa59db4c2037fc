#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace app {

// A short dark notice near the bottom of its parent that hides itself, with an optional action
// button (a plain snack bar cannot take clicks).
class MeetingShareNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomMargin = 24;
    static constexpr int kMaxWidth = 420;
    static constexpr QRgb kBackground = 0xE6323232;
    static constexpr QRgb kActionColor = 0xFF8AB4FF;

    explicit MeetingShareNotice(QWidget* parent);

    // An empty |actionLabel| shows no button; the action hides the notice before it runs.
    void showText(const QString& text, int ms, const QString& actionLabel = {},
                  std::function<void()> action = {});
    QString text() const;
    QPushButton* actionButton() const { return action_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* label_ = nullptr;
    QPushButton* action_ = nullptr;
    std::function<void()> run_;
    QTimer hide_;
};

}  // namespace app
