#pragma once

#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <chrono>

namespace app {

// The profile sheet's own small navigator: pages stacked on a first page, the top one filling the
// area. A pushed page slides in from the right edge; a pop shows the page below at once. A page
// leaves by emitting closeRequested() (connected when it has that signal) or through
// popContaining().
class SheetPageStack : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSlideDuration{200};

    explicit SheetPageStack(QWidget* root, QWidget* parent = nullptr);

    // Takes |page| and shows it on top.
    void push(QWidget* page);
    // Removes the top page above the root; false when only the root is left.
    bool pop();
    // Pops |page| and everything above it.
    bool popPage(QWidget* page);
    // The stack holding |widget|'s page pops that page; false when |widget| is in none.
    static bool popContaining(QWidget* widget);

    QWidget* root() const { return pages_.first(); }
    QWidget* top() const { return pages_.last(); }
    // The pages above the root, bottom first.
    QList<QWidget*> pushedPages() const;
    int depth() const { return int(pages_.size()) - 1; }
    bool isSliding() const { return slide_ != nullptr; }

signals:
    void depthChanged(int depth);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void popSender();

private:
    void finishSlide();
    void showOnly(QWidget* page);

    QList<QPointer<QWidget>> pages_;
    QPointer<QPropertyAnimation> slide_;
};

}  // namespace app
