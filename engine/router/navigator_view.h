#pragma once

#include "engine/router/transition.h"

#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <chrono>

namespace engine {

// Shows the top page of one navigator, filling the view, with the page transitions. Pages handed
// over become children of the view; discarded pages are hidden and deleted later (never inside the
// call, so a page may pop itself from its own slot).
class NavigatorView : public QWidget {
    Q_OBJECT

public:
    explicit NavigatorView(QWidget* parent = nullptr);

    // Puts |page| on top (fading it in if |transition| says so); the pages in |discarded| are
    // deleted once it is fully shown.
    void present(QWidget* page, const Transition& transition, const QList<QPointer<QWidget>>& discarded = {});
    // Shows |revealed| under |leaving|, fades |leaving| out and deletes it with |discarded|.
    void dismiss(QWidget* leaving, QWidget* revealed, const Transition& transition,
                 const QList<QPointer<QWidget>>& discarded = {});
    // Deletes pages that are no longer part of a navigator that is not shown now (the current page
    // included; the next present() shows a new one).
    void discard(const QList<QPointer<QWidget>>& pages);
    // Ends a running transition at once.
    void finishTransition();

    QWidget* currentPage() const { return current_; }
    bool isAnimating() const { return animation_ != nullptr; }

    // False when the QUENLO_NO_ANIMATIONS environment variable is set.
    static bool animationsEnabled();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void adopt(QWidget* page);
    void fade(QWidget* page, qreal from, qreal to, std::chrono::milliseconds duration);
    // Leaves only the current page visible and deletes the discarded ones.
    void settle();

    QPointer<QWidget> current_;
    QList<QPointer<QWidget>> pages_;
    QList<QPointer<QWidget>> discarded_;
    QPointer<QPropertyAnimation> animation_;
    QPointer<QWidget> animated_;
};

}  // namespace engine
