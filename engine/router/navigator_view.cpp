/*
 * Keeps a navigator's page widgets as children, one of them current, and runs at most one fade at
 * a time. present() and dismiss() first finish a running transition, then adopt the page, queue
 * the discarded ones and either start a fade or call settle() directly. When a fade ends,
 * finishTransition() calls settle() too, so pages to be deleted stay alive until the fade is done.
 * The page pointers are guarded, since a page may be deleted elsewhere in the meantime.
 */
#include "engine/router/navigator_view.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace engine {

NavigatorView::NavigatorView(QWidget* parent) : QWidget(parent) {}

bool NavigatorView::animationsEnabled() { return !qEnvironmentVariableIsSet("QUENLO_NO_ANIMATIONS"); }

void NavigatorView::present(QWidget* page, const Transition& transition, const QList<QPointer<QWidget>>& discarded) {
    Q_ASSERT(page);
    finishTransition();
    adopt(page);
    current_ = page;
    for (const auto& p : discarded) {
        if (p && p != page) discarded_.append(p);
    }
    page->raise();
    page->show();
    // A view that is not visible would fade unseen, so it goes straight to the end state.
    if (transition.fadesIn() && animationsEnabled() && isVisible()) {
        fade(page, 0.0, 1.0, transition.inDuration);
    } else {
        settle();
    }
}

void NavigatorView::dismiss(QWidget* leaving, QWidget* revealed, const Transition& transition,
                            const QList<QPointer<QWidget>>& discarded) {
    Q_ASSERT(revealed);
    finishTransition();
    adopt(revealed);
    current_ = revealed;
    for (const auto& p : discarded) {
        if (p && p != revealed) discarded_.append(p);
    }
    revealed->show();
    if (leaving && leaving != revealed) {
        discarded_.append(leaving);
        // The leaving page stays on top while it fades, so the revealed one shows through.
        revealed->stackUnder(leaving);
        if (transition.fadesOut() && animationsEnabled() && leaving->isVisible()) {
            fade(leaving, 1.0, 0.0, transition.outDuration);
            return;
        }
    } else {
        revealed->raise();
    }
    settle();
}

void NavigatorView::discard(const QList<QPointer<QWidget>>& pages) {
    for (const auto& p : pages) {
        if (!p) continue;
        if (p == current_) current_ = nullptr;
        pages_.removeAll(p);
        p->hide();
        p->deleteLater();
    }
}

void NavigatorView::finishTransition() {
    if (!animation_) return;
    // This also runs from the animation's own finished signal, hence deleteLater(); animation_ is
    // cleared first, so isAnimating() is already false.
    QPointer<QPropertyAnimation> animation = std::exchange(animation_, nullptr);
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater();
    // Removing the effect also deletes it and leaves the page fully opaque.
    if (animated_) animated_->setGraphicsEffect(nullptr);
    animated_ = nullptr;
    settle();
}

void NavigatorView::adopt(QWidget* page) {
    if (page->parentWidget() != this) page->setParent(this);
    page->setGeometry(rect());
    if (!pages_.contains(page)) pages_.append(page);
}

void NavigatorView::fade(QWidget* page, qreal from, qreal to, std::chrono::milliseconds duration) {
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(from);
    page->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(static_cast<int>(duration.count()));
    animation_ = animation;
    animated_ = page;
    connect(animation, &QAbstractAnimation::finished, this, &NavigatorView::finishTransition);
    animation->start();
}

void NavigatorView::settle() {
    for (const auto& p : std::as_const(discarded_)) {
        if (!p || p == current_) continue;
        pages_.removeAll(p);
        p->hide();
        p->deleteLater();
    }
    discarded_.clear();
    // Guarded pointers to pages deleted elsewhere have turned null; drop them.
    pages_.removeAll(nullptr);
    for (const auto& p : std::as_const(pages_)) {
        if (p != current_) p->hide();
    }
}

QSize NavigatorView::sizeHint() const { return current_ ? current_->sizeHint() : QWidget::sizeHint(); }

QSize NavigatorView::minimumSizeHint() const {
    return current_ ? current_->minimumSizeHint() : QWidget::minimumSizeHint();
}

void NavigatorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const auto& p : std::as_const(pages_)) {
        // Hidden pages follow too, ready to be shown again.
        if (p) p->setGeometry(rect());
    }
}

}  // namespace engine
