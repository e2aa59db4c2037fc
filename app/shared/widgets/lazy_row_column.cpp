#include "shared/widgets/lazy_row_column.h"

#include <QApplication>
#include <QEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "shared/widgets/scroll_content.h"

namespace app {

LazyRowColumn::LazyRowColumn(QWidget* parent)
    : QWidget(parent), tops_{0}, released_(std::make_unique<QWidget>()) {
    watchViewport();
}

LazyRowColumn::~LazyRowColumn() = default;

void LazyRowColumn::setRows(QList<Row> rows) {
    // A row holding the keyboard focus that the new list replaces hands it on to the row showing
    // the same thing (else the one in its place), so that a keyboard user stays where they were.
    int focusIndex = -1;
    QString focusId;
    QPointer<QWidget> focus = QApplication::focusWidget();
    for (const auto& [index, widget] : built_) {
        if (focus && (widget == focus || widget->isAncestorOf(focus))) {
            focusIndex = index;
            focusId = focusIdentity(widget);
        }
    }
    replaceRows(std::move(rows));
    if (focusIndex < 0 || (focus && isAncestorOf(focus) && focus->isVisible())) return;
    refocus(focusIndex, focusId);
}

void LazyRowColumn::refocus(int index, const QString& id) {
    if (rows_.isEmpty()) return;
    int target = -1;
    if (!id.isEmpty()) {
        for (const auto& [i, widget] : built_) {
            if (focusIdentity(widget) != id) continue;
            if (target < 0 || std::abs(i - index) < std::abs(target - index)) target = i;
        }
    }
    if (target < 0) target = std::min(index, int(rows_.size()) - 1);
    QWidget* row = builtRow(target);
    if (!row) return;
    QWidget* stop = (row->focusPolicy() & Qt::TabFocus) ? row : nullptr;
    if (!stop) {
        for (QWidget* w : row->findChildren<QWidget*>()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
                stop = w;
                break;
            }
        }
    }
    if (stop) stop->setFocus(Qt::OtherFocusReason);
}

void LazyRowColumn::replaceRows(QList<Row> rows) {
    std::unordered_map<quint64, QWidget*> reusable;
    for (const auto& [index, widget] : built_) {
        const quint64 key = rows_.at(index).key;
        if (key != 0 && reusable.emplace(key, widget).second) continue;
        letGo(widget);
    }
    built_.clear();
    rows_ = std::move(rows);
    tops_.resize(rows_.size() + 1);
    tops_[0] = 0;
    for (qsizetype i = 0; i < rows_.size(); ++i) tops_[i + 1] = tops_[i] + rows_.at(i).height;
    for (qsizetype i = 0; i < rows_.size() && !reusable.empty(); ++i) {
        const auto it = reusable.find(rows_.at(i).key);
        if (rows_.at(i).key == 0 || it == reusable.end()) continue;
        built_.emplace(int(i), it->second);
        place(int(i), it->second);
        reusable.erase(it);
    }
    for (const auto& [key, widget] : reusable) letGo(widget);
    setMinimumHeight(tops_.last());
    updateGeometry();
    buildInView();
    restack();
}

QWidget* LazyRowColumn::builtRow(int index) const {
    const auto it = built_.find(index);
    return it == built_.end() ? nullptr : it->second;
}

int LazyRowColumn::rowTop(int index) const {
    return tops_.at(std::clamp<qsizetype>(index, 0, rows_.size()));
}

int LazyRowColumn::rowAt(int y) const {
    if (y < 0 || y >= tops_.last()) return -1;
    // The last top not below y.
    return int(std::upper_bound(tops_.cbegin(), tops_.cend(), y) - tops_.cbegin()) - 1;
}

bool LazyRowColumn::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) watchViewport();
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) buildInView();
    return handled;
}

bool LazyRowColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) buildInView();
    return QWidget::eventFilter(watched, event);
}

void LazyRowColumn::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A scroll area scrolls by moving its widget.
    buildInView();
}

void LazyRowColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        for (const auto& [index, widget] : built_) place(index, widget);
    }
    buildInView();
}

void LazyRowColumn::watchViewport() {
    if (viewport_ == parentWidget()) return;
    if (viewport_) viewport_->removeEventFilter(this);
    viewport_ = parentWidget();
    if (viewport_) viewport_->installEventFilter(this);
}

void LazyRowColumn::buildInView() {
    if (rows_.isEmpty() || !viewport_) return;
    const int top = -y();
    const int height = viewport_->height();
    const int ahead = int(height * kBuildAheadScreens);
    const int keep = int(height * kKeepScreens);
    const int total = tops_.last();

    // Far away rows go first, except one holding the keyboard.
    const QWidget* focus = QApplication::focusWidget();
    for (auto it = built_.begin(); it != built_.end();) {
        const int rowTop = tops_.at(it->first);
        const int rowBottom = tops_.at(it->first + 1);
        const bool far = rowBottom < top - keep || rowTop > top + height + keep;
        const bool focused = focus && (focus == it->second || it->second->isAncestorOf(focus));
        if (far && !focused) {
            letGo(it->second);
            it = built_.erase(it);
        } else {
            ++it;
        }
    }

    const int first = rowAt(std::clamp(top - ahead, 0, total - 1));
    const int last = rowAt(std::clamp(top + height + ahead, 0, total - 1));
    if (first < 0 || last < 0) return;
    bool builtAny = false;
    for (int index = first; index <= last; ++index) {
        if (built_.contains(index) || !rows_.at(index).build) continue;
        QWidget* widget = rows_.at(index).build(this);
        if (!widget) continue;
        built_.emplace(index, widget);
        place(index, widget);
        widget->show();
        builtAny = true;
    }
    if (builtAny) restack();
}

void LazyRowColumn::place(int index, QWidget* widget) {
    widget->setGeometry(0, tops_.at(index), width(), rows_.at(index).height);
}

void LazyRowColumn::restack() {
    // A row built later joins the window's focus chain at its end: each row goes after the one
    // before it, and the first right after the column, so that Tab reaches them where the list is.
    QWidget* previous = nullptr;
    for (const auto& [index, widget] : built_) {
        widget->raise();
        if (previous) {
            QWidget::setTabOrder(previous, widget);
        } else {
            // Tab order is set between tab stops only; the column is none.
            const Qt::FocusPolicy policy = focusPolicy();
            setFocusPolicy(Qt::TabFocus);
            QWidget::setTabOrder(this, widget);
            setFocusPolicy(policy);
        }
        previous = widget;
    }
}

void LazyRowColumn::letGo(QWidget* widget) {
    // A row holding the keyboard parks it on the column first: hidden with the focus, it would
    // hand it along the rows going with it, and the scroll area would scroll to each of them.
    // setRows hands it on to the new row.
    if (const QWidget* focus = QApplication::focusWidget();
        focus && (focus == widget || widget->isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
    // The row may be the one whose tap led here: it goes once its event is over.
    widget->hide();
    widget->setParent(released_.get());
    widget->deleteLater();
}

}  // namespace app
