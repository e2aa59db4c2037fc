#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractScrollArea;

namespace app {

// The pull-to-refresh frame of a scrolling list: turning the wheel (or swiping the touchpad) up
// while the list is at its top starts the refresh once, and a spinner shows above the list until
// it is over. Pulls while a refresh runs, or while pulling is off, do nothing.
class PullToRefresh : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIndicatorHeight = 28;
    static constexpr int kSpinnerSize = 18;

    using Refresh = std::function<QCoro::Task<void>()>;

    // Takes |list| in, below the indicator.
    PullToRefresh(QAbstractScrollArea* list, Refresh refresh, QWidget* parent = nullptr);
    ~PullToRefresh() override;

    QAbstractScrollArea* list() const { return list_; }
    QWidget* indicator() const { return indicator_; }
    bool isRefreshing() const { return refreshing_; }
    // Off: a pull does nothing (the list shows no content to refresh yet).
    void setPullEnabled(bool enabled) { pullEnabled_ = enabled; }
    bool isPullEnabled() const { return pullEnabled_; }

    // What a pull does; completes when the refresh it started (or the one running) is over.
    QCoro::Task<void> pull();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* list_;
    Refresh refresh_;
    QWidget* indicator_;
    bool refreshing_ = false;
    bool pullEnabled_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
