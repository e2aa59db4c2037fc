/*
 * Keeps the stacks of pages behind a tree of widgets and changes them one navigation at a time. A
 * navigating call passes a step to Impl::run(), which queues it if another is running. A step for
 * a location resolves it through redirects and the matcher, then changes the root stack or that of
 * a shell branch, and the stack's NavigatorView shows the new top. Route widgets are built when
 * they first come to the top, and a page that leaves its stack completes its result, which resumes
 * the coroutine waiting in push() or pushPage().
 */
#include "engine/router/router.h"

#include "engine/router/navigator_key.h"
#include "engine/router/navigator_view.h"
#include "engine/router/page_result.h"
#include "engine/router/route_error_page.h"
#include "engine/router/route_matcher.h"
#include "engine/router/shell_context.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QStackedWidget>

#include <deque>
#include <optional>

namespace engine {

namespace {

Q_LOGGING_CATEGORY(lcRouter, "engine.router")

enum class PageKind { Route, Shell, Custom, Error };

// One entry of a stack. The widget pointer is guarded: null means not built yet or deleted
// meanwhile, and build() then makes a route page anew.
struct Page {
    PageKind kind = PageKind::Route;
    const Route* route = nullptr;  // Route pages
    quint64 shellSerial = 0;       // Shell pages: which shell instance
    RouteState state;
    Transition transition;
    QString reason;  // Error pages
    QPointer<QWidget> widget;  // built when first shown
    std::shared_ptr<detail::PageResult> result;
};

// Whether |next| can keep |current|'s widget when a stack is replaced.
bool samePage(const Page& current, const Page& next) {
    if (current.kind != next.kind) return false;
    switch (current.kind) {
    case PageKind::Route:
        // An outer page's state holds neither query nor extra, so "/im" below a chat and "/im?x=1"
        // as the target count as different pages.
        return current.route == next.route && current.state.location == next.state.location &&
               current.state.extra == next.state.extra;
    case PageKind::Shell:
        // A shell torn down and created again has a new serial, so its old page is not reused.
        return current.shellSerial == next.shellSerial;
    case PageKind::Custom:
    case PageKind::Error:
        return false;
    }
    return false;
}

void completeResult(Page& page, const QVariant& value) {
    if (page.result) page.result->complete(value);
}

struct Navigator {
    std::vector<Page> pages;
    QPointer<NavigatorView> view;
};

// The running instance of one ShellRoute. branches, materialized and the widgets of area share one
// index, the branch's position in the route.
struct Shell {
    int entry = -1;
    const ShellRoute* route = nullptr;
    quint64 serial = 0;
    QPointer<ShellContext> context;
    QPointer<QStackedWidget> area;
    std::vector<Navigator> branches;
    std::vector<bool> materialized;  // whether the branch has been given its pages yet
    int current = 0;
};

// Outcome of resolve(): match is set exactly when reason is empty, so ok() must hold before match
// is read.
struct Resolution {
    std::optional<RouteMatch> match;
    RouteState state;
    QString reason;  // set when the navigation cannot show a page
    bool redirected = false;

    bool ok() const { return reason.isEmpty(); }
};

}  // namespace

struct Router::Impl {
    Router* q;
    // The matcher keeps a reference to config.routes, and pages point into it, so config is
    // declared first and its routes must not change.
    RouterConfig config;
    RouteMatcher matcher{config.routes};
    Navigator root;
    std::unique_ptr<Shell> shell;
    quint64 shellSerial = 0;
    bool busy = false;
    std::deque<std::function<void()>> deferred;
    QString announcedLocation;

    Impl(Router* router, RouterConfig c) : q(router), config(std::move(c)) { root.view = new NavigatorView; }

    // Runs one navigation step; steps requested while one runs follow it in order.
    void run(std::function<void()> step) {
        if (busy) {
            deferred.push_back(std::move(step));
            return;
        }
        busy = true;
        step();
        while (!deferred.empty()) {
            auto next = std::move(deferred.front());
            deferred.pop_front();
            next();
        }
        // Cleared before the signal, so a slot that navigates runs its step at once; several steps
        // in one run announce just the final location.
        busy = false;
        const QString location = currentLocation();
        if (location != announcedLocation) {
            announcedLocation = location;
            emit q->locationChanged(location);
        }
    }

    // --- resolving locations

    std::optional<QString> redirectFor(const RouteState& state, const std::optional<RouteMatch>& match) const {
        // The application-wide redirect goes first; then the matched routes from the outermost in,
        // each seeing the whole location.
        if (config.redirect) {
            if (auto next = config.redirect(state)) return next;
        }
        if (match) {
            for (const MatchedRoute& level : match->chain) {
                if (!level.route->redirect) continue;
                if (auto next = level.route->redirect(match->state)) return next;
            }
        }
        return std::nullopt;
    }

    Resolution resolve(const QString& requested, const QVariant& extra) const {
        Resolution result;
        QString location = requested;
        QStringList hops{RouteMatcher::parse(requested).location};
        for (int hop = 0;; ++hop) {
            std::optional<RouteMatch> match = matcher.match(location, extra);
            const RouteState state = match ? match->state : RouteMatcher::parse(location, extra);
            std::optional<QString> next = redirectFor(state, match);
            // A redirect to the location already there counts as staying: "/im/" is the same as
            // "/im". Without this, a redirect to a login page would loop on that page itself.
            if (next && RouteMatcher::parse(*next).location == state.location) next.reset();
            if (!next) {
                result.state = state;
                if (!match) {
                    result.reason = Router::tr("No page for this location:");
                } else if (!match->leaf().builder) {
                    result.reason = Router::tr("This location shows no page:");
                } else {
                    result.match = std::move(match);
                }
                return result;
            }
            result.redirected = true;
            hops << RouteMatcher::parse(*next).location;
            // With a limit of 2 the third redirect fails, as hop is 2 then; the error page is
            // shown for the location first requested.
            if (hop + 1 > kMaxRedirects) {
                result.state = RouteMatcher::parse(requested, extra);
                result.reason = Router::tr("Too many redirects (%1):").arg(hops.join(QStringLiteral(" -> ")));
                return result;
            }
            location = *next;
        }
    }

    // --- pages

    static std::vector<Page> pagesFor(const RouteMatch& match) {
        // Routes without a builder only group or redirect and get no page. resolve() refuses a
        // leaf without a builder, so the last page is the leaf's and the list is not empty.
        std::vector<Page> pages;
        for (const MatchedRoute& level : match.chain) {
            if (!level.route->builder) continue;
            Page page;
            page.route = level.route;
            page.state = level.state;
            page.transition = level.route->transition;
            pages.push_back(std::move(page));
        }
        return pages;
    }

    static Page leafPage(const RouteMatch& match) {
        Page page;
        page.route = &match.leaf();
        page.state = match.state;
        page.transition = match.leaf().transition;
        return page;
    }

    Page errorPage(const Resolution& resolution) {
        qCWarning(lcRouter) << resolution.reason << resolution.state.location;
        // A slot that navigates from here is queued, because a step is running.
        emit q->navigationFailed(resolution.reason + QLatin1Char(' ') + resolution.state.location);
        Page page;
        page.kind = PageKind::Error;
        page.state = resolution.state;
        page.reason = resolution.reason;
        return page;
    }

    QWidget* buildErrorWidget(const RouteState& state, const QString& reason) const {
        if (config.errorBuilder) {
            if (QWidget* widget = config.errorBuilder(state, reason)) return widget;
        }
        return new RouteErrorPage(state.location, reason);
    }

    // Builds the widget of a page that is about to show.
    void build(Page& page) {
        // Widgets are built once; a page covered and uncovered again keeps its state.
        if (page.widget) return;
        switch (page.kind) {
        case PageKind::Route:
            page.widget = page.route->builder(page.state);
            if (!page.widget) {
                page.widget = buildErrorWidget(page.state, Router::tr("The page could not be built:"));
            }
            break;
        case PageKind::Error:
            page.widget = buildErrorWidget(page.state, page.reason);
            break;
        case PageKind::Shell:
            Q_ASSERT(shell && shell->serial == page.shellSerial);
            // Without a builder, or when it returns null, the area of branch views itself becomes
            // the page.
            page.widget = shell->route->builder ? shell->route->builder(*shell->context) : nullptr;
            if (!page.widget) page.widget = shell->area;
            break;
        case PageKind::Custom:
            break;
        }
    }

    // Builds a root page that is about to show; for the shell also its current branch's top page.
    void reveal(Page& page) {
        build(page);
        if (page.kind == PageKind::Shell) showBranchTop(shell->current);
    }

    void showBranchTop(int index) {
        Navigator& branch = shell->branches[index];
        if (branch.pages.empty()) return;
        Page& top = branch.pages.back();
        build(top);
        if (branch.view->currentPage() != top.widget) branch.view->present(top.widget, Transition::none());
    }

    bool shellShown() const { return !root.pages.empty() && root.pages.back().kind == PageKind::Shell; }

    // --- stacks

    // Replaces |navigator|'s pages, keeping the widgets of the leading pages that stay the same.
    void replaceStack(Navigator& navigator, std::vector<Page> next, bool shown) {
        // From [/im, /im/chat/42] to [/im, /im/chat/43] one page is common: the list stays and
        // only the chat is replaced.
        std::size_t common = 0;
        while (common < navigator.pages.size() && common < next.size() && samePage(navigator.pages[common], next[common])) {
            ++common;
        }
        if (common == navigator.pages.size() && common == next.size()) return;

        std::optional<Page> oldTop;
        // A copy, because the resize below may destroy the old top while its widget and transition
        // are still needed.
        if (!navigator.pages.empty()) oldTop = navigator.pages.back();
        QList<QPointer<QWidget>> discarded;
        for (std::size_t i = common; i < navigator.pages.size(); ++i) {
            if (navigator.pages[i].widget) discarded << navigator.pages[i].widget;
            completeResult(navigator.pages[i], {});
        }
        navigator.pages.resize(common);
        for (std::size_t i = common; i < next.size(); ++i) navigator.pages.push_back(std::move(next[i]));

        // A hidden stack only drops its old widgets; the new top is built when the branch is
        // shown.
        if (!shown || navigator.pages.empty()) {
            navigator.view->discard(discarded);
            return;
        }
        Page& top = navigator.pages.back();
        // Only a root page can be the shell, whose branch needs showing too, hence reveal() for
        // the root.
        navigator.view == root.view ? reveal(top) : build(top);
        if (common == navigator.pages.size()) {
            // Only pages above a kept one went away: it looks like popping back to it.
            navigator.view->dismiss(oldTop->widget, top.widget, oldTop->transition, discarded);
        } else {
            navigator.view->present(top.widget, top.transition, discarded);
        }
    }

    void pushOnto(Navigator& navigator, Page page, bool shown) {
        navigator.pages.push_back(std::move(page));
        if (!shown) return;
        Page& top = navigator.pages.back();
        navigator.view == root.view ? reveal(top) : build(top);
        navigator.view->present(top.widget, top.transition);
    }

    // Needs at least two pages, which the callers check. The page below may have no widget yet,
    // for example "/im" after going straight to "/im/chat/42", so it is built here.
    void popFrom(Navigator& navigator, const QVariant& value) {
        Page removed = std::move(navigator.pages.back());
        navigator.pages.pop_back();
        Page& top = navigator.pages.back();
        navigator.view == root.view ? reveal(top) : build(top);
        navigator.view->dismiss(removed.widget, top.widget, removed.transition);
        completeResult(removed, value);
    }

    // --- shell

    QString initialLocation(int branch) const {
        const ShellBranch& b = shell->route->branches[branch];
        if (!b.initialLocation.isEmpty()) return b.initialLocation;
        return b.routes.empty() ? QString() : b.routes.front().path;
    }

    void createShell(int entry) {
        auto created = std::make_unique<Shell>();
        created->entry = entry;
        created->route = &std::get<ShellRoute>(config.routes[entry]);
        created->serial = ++shellSerial;
        auto* area = new QStackedWidget;
        created->area = area;
        const int count = static_cast<int>(created->route->branches.size());
        for (int i = 0; i < count; ++i) {
            auto* view = new NavigatorView(area);
            // Added in branch order, so the area's index equals the branch index.
            area->addWidget(view);
            created->branches.push_back(Navigator{{}, view});
        }
        created->materialized.assign(count, false);
        created->context = new ShellContext(q, area, count);
        shell = std::move(created);
    }

    // Called once the shell's page has left the root stack; its widget goes with the root page.
    void retireShell() {
        if (!shell) return;
        // Coroutines waiting for pages in any branch, hidden ones included, resume with a null
        // value.
        for (Navigator& branch : shell->branches) {
            for (Page& page : branch.pages) completeResult(page, {});
        }
        if (shell->context) {
            // The context may be the very object whose goBranch() led here, so it is deleted
            // later; detached_ makes calls on it do nothing until then.
            shell->context->detached_ = true;
            shell->context->deleteLater();
        }
        if (shell->area && !shell->area->parent()) shell->area->deleteLater();
        shell.reset();
    }

    void retireShellIfGone() {
        if (!shell) return;
        for (const Page& page : root.pages) {
            if (page.kind == PageKind::Shell && page.shellSerial == shell->serial) return;
        }
        retireShell();
    }

    void switchBranch(int index) {
        if (shell->current == index) return;
        shell->current = index;
        shell->area->setCurrentIndex(index);
        // While a root page covers the shell nothing is built; reveal() does it when the shell is
        // uncovered.
        if (shellShown()) showBranchTop(index);
        shell->context->setCurrentIndex(index);
    }

    // Gives a branch never shown its initial pages (without showing them).
    void materialize(int index) {
        if (shell->materialized[index]) return;
        shell->materialized[index] = true;
        const Resolution resolution = resolve(initialLocation(index), {});
        // The initial location may redirect out of the branch or fail; the branch then starts
        // empty and a pushed page becomes its first.
        if (resolution.ok() && resolution.match->shellEntry == shell->entry && resolution.match->branch == index) {
            shell->branches[index].pages = pagesFor(*resolution.match);
        }
    }

    // --- navigations

    void navigate(const Resolution& resolution, std::shared_ptr<detail::PageResult> result) {
        if (!resolution.ok()) {
            Page page = errorPage(resolution);
            page.result = std::move(result);
            std::vector<Page> pages;
            pages.push_back(std::move(page));
            // An error replaces the whole root stack, a shell included, so the shell is retired
            // after its page has gone.
            replaceStack(root, std::move(pages), true);
            retireShellIfGone();
            return;
        }
        const RouteMatch& match = *resolution.match;
        std::vector<Page> pages = pagesFor(match);
        pages.back().result = std::move(result);

        if (!match.inShell()) {
            replaceStack(root, std::move(pages), true);
            retireShellIfGone();
            return;
        }
        if (shell && shell->entry == match.shellEntry) {
            shell->materialized[match.branch] = true;
            // Another branch gets its new pages while hidden, so its old top is never built for nothing.
            const bool isCurrent = shell->current == match.branch;
            replaceStack(shell->branches[match.branch], std::move(pages), isCurrent);
            if (!isCurrent) switchBranch(match.branch);
            std::vector<Page> shellOnly;
            // The shell's page is always the first root page, as a new shell starts a stack of its
            // own and later pages go above it. The copy counts as the same page, so its widget
            // stays and just the pages above go.
            shellOnly.push_back(root.pages.front());
            replaceStack(root, std::move(shellOnly), true);
            return;
        }
        // A shell that is not up yet: the old root stack (and any other shell) goes.
        retireShell();
        createShell(match.shellEntry);
        shell->current = match.branch;
        shell->area->setCurrentIndex(match.branch);
        // Set before replaceStack() below calls the shell's builder, which therefore finds the
        // right branch in its context.
        shell->context->currentIndex_ = match.branch;
        shell->materialized[match.branch] = true;
        shell->branches[match.branch].pages = std::move(pages);
        Page shellPage;
        shellPage.kind = PageKind::Shell;
        shellPage.shellSerial = shell->serial;
        shellPage.transition = shell->route->transition;
        std::vector<Page> rootPages;
        rootPages.push_back(std::move(shellPage));
        replaceStack(root, std::move(rootPages), true);
    }

    void push(const Resolution& resolution, std::shared_ptr<detail::PageResult> result) {
        if (!resolution.ok()) {
            Page page = errorPage(resolution);
            page.result = std::move(result);
            pushOnto(root, std::move(page), true);
            return;
        }
        const RouteMatch& match = *resolution.match;
        Page page = leafPage(match);
        page.result = std::move(result);
        // A page outside the shell goes above it and covers it, with all branches kept below.
        if (!match.inShell()) {
            pushOnto(root, std::move(page), true);
        } else if (shell && shell->entry == match.shellEntry) {
            // A branch first entered by a push gets its initial pages beneath, so popping leads
            // back to them.
            materialize(match.branch);
            if (shell->current == match.branch) {
                // If a root page covers the shell, the new page stays unbuilt below it until the
                // shell is uncovered.
                pushOnto(shell->branches[match.branch], std::move(page), shellShown());
            } else {
                // Pushed unseen first, so the switch builds and shows just this page, not the
                // branch's former top.
                pushOnto(shell->branches[match.branch], std::move(page), false);
                switchBranch(match.branch);
            }
        } else {
            // With the shell not up, the push becomes a full navigation: the root stack is
            // replaced and the result goes to the leaf page.
            navigate(resolution, page.result);
        }
    }

    bool pop(const QVariant& value) {
        // Pages above the shell go first; the last page of a stack is not popped, so there is a
        // page to reveal.
        if (root.pages.size() > 1) {
            popFrom(root, value);
            return true;
        }
        if (shellShown() && shell->branches[shell->current].pages.size() > 1) {
            popFrom(shell->branches[shell->current], value);
            return true;
        }
        return false;
    }

    // Where |widget| lies as a page that may be taken out: its navigator and index.
    std::optional<std::pair<Navigator*, std::size_t>> removable(const QWidget* widget) {
        // A null would equal the widget of pages not built yet.
        if (!widget) return std::nullopt;
        auto find = [widget](Navigator& navigator) -> std::optional<std::pair<Navigator*, std::size_t>> {
            // Starts at 1, as the first page has nothing below it to reveal.
            for (std::size_t i = 1; i < navigator.pages.size(); ++i) {
                const Page& page = navigator.pages[i];
                if (page.kind != PageKind::Shell && page.widget == widget) return std::pair{&navigator, i};
            }
            return std::nullopt;
        };
        if (auto at = find(root)) return at;
        if (shell) {
            for (Navigator& branch : shell->branches) {
                if (auto at = find(branch)) return at;
            }
        }
        return std::nullopt;
    }

    bool remove(QWidget* widget, const QVariant& value) {
        const auto at = removable(widget);
        if (!at) return false;
        auto [navigator, index] = *at;
        const bool shown = navigator == &root ||
                           (shellShown() && navigator == &shell->branches[shell->current]);
        // Only a page the user sees leaves with its transition; one that is covered or in a hidden
        // branch is taken out silently.
        if (index + 1 == navigator->pages.size() && shown) {
            popFrom(*navigator, value);
            return true;
        }
        Page removed = std::move(navigator->pages[index]);
        navigator->pages.erase(navigator->pages.begin() + static_cast<std::ptrdiff_t>(index));
        navigator->view->discard({removed.widget});
        completeResult(removed, value);
        return true;
    }

    bool canPop() const {
        return root.pages.size() > 1 || (shellShown() && shell->branches[shell->current].pages.size() > 1);
    }

    void goBranch(int index, bool resetToInitial) {
        if (!shell || index < 0 || index >= static_cast<int>(shell->branches.size())) return;
        // A branch entered first, or reset, goes through resolve(), so redirects apply; otherwise
        // its stack comes back as it was left.
        if (resetToInitial || !shell->materialized[index]) {
            navigate(resolve(initialLocation(index), {}), nullptr);
        } else {
            switchBranch(index);
        }
    }

    // --- where we are

    // The route page the user sees (pages pushed with pushPage() are skipped).
    const Page* currentRoutePage() const {
        for (auto it = root.pages.rbegin(); it != root.pages.rend(); ++it) {
            if (it->kind == PageKind::Custom) continue;
            if (it->kind != PageKind::Shell) return &*it;
            const Navigator& branch = shell->branches[shell->current];
            return branch.pages.empty() ? nullptr : &branch.pages.back();
        }
        return nullptr;
    }

    QString currentLocation() const {
        const Page* page = currentRoutePage();
        return page ? page->state.location : QString();
    }

    QWidget* currentPage() const {
        if (root.pages.empty()) return nullptr;
        const Page& top = root.pages.back();
        if (top.kind != PageKind::Shell) return top.widget;
        const Navigator& branch = shell->branches[shell->current];
        return branch.pages.empty() ? nullptr : branch.pages.back().widget.data();
    }
};

Router::Router(RouterConfig config, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, std::move(config))) {
    // Bound before the first navigation, so that redirects and builders can already use the key.
    if (d_->config.navigatorKey) d_->config.navigatorKey->router_ = this;
    const QString initial = d_->config.initialLocation;
    // The first locationChanged is emitted in here, before the creator can connect;
    // currentLocation() tells it afterwards.
    d_->run([this, initial] { d_->navigate(d_->resolve(initial, {}), nullptr); });
}

Router::~Router() {
    if (d_->config.navigatorKey && d_->config.navigatorKey->router_ == this) d_->config.navigatorKey->router_ = nullptr;
    // The waiting coroutines resume later from the event loop, with a null value.
    for (Page& page : d_->root.pages) completeResult(page, {});
    if (d_->shell) {
        for (Navigator& branch : d_->shell->branches) {
            for (Page& page : branch.pages) completeResult(page, {});
        }
        if (d_->shell->context) {
            d_->shell->context->detached_ = true;
            delete d_->shell->context.data();
        }
        if (d_->shell->area && !d_->shell->area->parent()) delete d_->shell->area.data();
    }
    // Takes the pages adopted by the view along; the pointer is null if a parent deleted the view
    // first.
    delete d_->root.view.data();
}

QWidget* Router::widget() const { return d_->root.view; }

void Router::go(const QString& location, const QVariant& extra) {
    d_->run([this, location, extra] { d_->navigate(d_->resolve(location, extra), nullptr); });
}

// QCoro tasks start at once, so the navigation runs or is queued in the call itself; the
// parameters are copies, as the coroutine outlives it.
QCoro::Task<QVariant> Router::push(QString location, QVariant extra) {
    auto result = std::make_shared<detail::PageResult>();
    d_->run([this, location, extra, result] { d_->push(d_->resolve(location, extra), result); });
    // Just |result| is used from here on, not the router, which may be gone when this resumes.
    co_return co_await detail::PageResult::Awaiter(result);
}

QCoro::Task<QVariant> Router::pushPage(QWidget* page, Transition transition) {
    Q_ASSERT(page);
    auto result = std::make_shared<detail::PageResult>();
    // The step may be queued and the page deleted before its turn; the null result then releases
    // the waiter.
    QPointer<QWidget> widget = page;
    d_->run([this, widget, transition, result] {
        if (!widget) {
            result->complete({});
            return;
        }
        Page entry;
        entry.kind = PageKind::Custom;
        entry.widget = widget;
        entry.transition = transition;
        entry.result = result;
        d_->pushOnto(d_->root, std::move(entry), true);
    });
    co_return co_await detail::PageResult::Awaiter(result);
}

bool Router::pop(const QVariant& result) {
    if (d_->busy) {
        // The answer comes from the stacks as they stand now; queued steps ahead of this pop may
        // still change them.
        const bool possible = d_->canPop();
        d_->run([this, result] { d_->pop(result); });
        return possible;
    }
    bool popped = false;
    // No step is running, so this one finishes before run() returns and may write to the local.
    d_->run([this, result, &popped] { popped = d_->pop(result); });
    return popped;
}

bool Router::canPop() const { return d_->canPop(); }

bool Router::remove(QWidget* page, const QVariant& result) {
    QPointer<QWidget> widget = page;
    if (d_->busy) {
        // Answered from the stacks of this moment, as in pop(). If the page is deleted before its
        // step, remove() finds nothing.
        const bool possible = d_->removable(page).has_value();
        d_->run([this, widget, result] { d_->remove(widget, result); });
        return possible;
    }
    bool removed = false;
    d_->run([this, widget, result, &removed] { removed = d_->remove(widget, result); });
    return removed;
}

void Router::refresh() {
    d_->run([this] {
        const Page* page = d_->currentRoutePage();
        if (!page) return;
        // Applies the redirects again to where the user is, for example after a sign-out; without
        // a redirect the stacks stay untouched.
        const Resolution resolution = d_->resolve(page->state.location, page->state.extra);
        if (resolution.redirected) d_->navigate(resolution, nullptr);
    });
}

QString Router::currentLocation() const { return d_->currentLocation(); }

QWidget* Router::currentPage() const { return d_->currentPage(); }

void ShellContext::goBranch(int index, bool resetToInitial) {
    if (detached_ || !router_) return;
    // The step takes the router and not this context, which may be deleted before a queued step
    // runs.
    Router* router = router_;
    router->d_->run([router, index, resetToInitial] { router->d_->goBranch(index, resetToInitial); });
}

}  // namespace engine
