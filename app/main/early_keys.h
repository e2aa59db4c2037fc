#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace engine {
class EngineView;
}

namespace app {

// The sign-in window shows before its first screen is built, so keys typed in the meantime would
// reach no field. They are held and, in the order typed, handed to whichever widget of the screen
// has the focus once the screen has placed it; a Tab among them moves on as it would have.
class EarlyKeys : public QObject {
    Q_OBJECT
public:
    // Held keys nothing takes by then are handed to the window as they are.
    static constexpr std::chrono::seconds kHoldLimit{15};

    // Holds the keys sent to |view|'s window until a widget of the view's content has the focus;
    // then hands them over and deletes itself.
    explicit EarlyKeys(engine::EngineView* view);
    ~EarlyKeys() override;

    int heldCount() const { return int(held_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool contentHasFocus() const;
    void releaseWhenReady();
    void release();

    QPointer<engine::EngineView> view_;
    std::vector<std::unique_ptr<QKeyEvent>> held_;
    QTimer limit_;
    bool released_ = false;
};

}  // namespace app
