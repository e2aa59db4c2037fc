#pragma once

#include "engine/router/router_config.h"
#include "engine/router/transition.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QWidget;

namespace engine {

// Navigation for one window: a root navigator whose pages cover everything, and shells whose
// branches keep their own page stacks.
//
//  - go(location): the location's pages replace the current stack. Inside a shell that is already
//    shown, only the target branch's stack is replaced (the branch becomes current) and root pages
//    above the shell are removed; the other branches keep theirs.
//  - push(location): the location's route page goes on top: on the root navigator for a top-level
//    route, on its branch (made current) for a shell route. Root pages above the shell stay on top.
//  - Pages are built when first shown and deleted when popped or replaced; pages kept in a stack
//    (of any branch) stay alive as long as the stack has them.
//  - Every navigation passes the global redirect, then the redirects of the matched routes, until
//    the location is stable; more than kMaxRedirects hops shows an error page and emits
//    navigationFailed().
//  - A navigation started from inside another one (a page builder, a redirect) runs right after it.
class Router : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxRedirects = 10;

    explicit Router(RouterConfig config, QObject* parent = nullptr);
    ~Router() override;

    // The widget to place in the window.
    QWidget* widget() const;

    void go(const QString& location, const QVariant& extra = {});
    // Completes with the value passed to pop() when the page goes away (null if it was replaced).
    QCoro::Task<QVariant> push(QString location, QVariant extra = {});
    // Pushes |page| (the router takes it) onto the root navigator, above everything.
    QCoro::Task<QVariant> pushPage(QWidget* page, Transition transition = Transition::none());
    // Pops the top page; false if there is nothing to pop.
    bool pop(const QVariant& result = {});
    bool canPop() const;
    // Takes |page| out wherever it lies (on the root navigator or in a branch), completing its
    // push with |result|; popped when it is on top, else the pages above it stay. A navigator's
    // bottom page and the shell stay. False when |page| is no such page.
    bool remove(QWidget* page, const QVariant& result = {});
    // Evaluates the redirects again for the current location (e.g. after sign-in state changed).
    void refresh();

    // The location shown now: the top route page's (pages pushed with pushPage() have none).
    QString currentLocation() const;
    // The innermost page on top: a root page, or the current branch's top page when the shell shows.
    QWidget* currentPage() const;

signals:
    void locationChanged(const QString& location);
    void navigationFailed(const QString& reason);

private:
    friend class ShellContext;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace engine
