#pragma once

#include <QObject>
#include <QPointer>

class QStackedWidget;
class QWidget;

namespace engine {

class Router;

// What a shell builder gets: the branch shown now, a way to switch, and the widget that shows the
// current branch's pages (to be placed inside the shell's widget).
class ShellContext : public QObject {
    Q_OBJECT

public:
    int currentIndex() const { return currentIndex_; }
    int branchCount() const { return branchCount_; }
    // Shows branch |index| with the pages it had. A branch never shown yet (or with |resetToInitial|)
    // navigates to its initial location as Router::go() does.
    void goBranch(int index, bool resetToInitial = false);
    QWidget* view() const;

signals:
    void currentIndexChanged(int index);

private:
    friend class Router;
    ShellContext(Router* router, QStackedWidget* view, int branchCount);
    void setCurrentIndex(int index);

    QPointer<Router> router_;
    QPointer<QStackedWidget> view_;
    int branchCount_;
    int currentIndex_ = 0;
    bool detached_ = false;  // the shell left the router; calls are ignored
};

}  // namespace engine
