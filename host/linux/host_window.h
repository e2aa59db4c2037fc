#pragma once

#include <QPointer>
#include <QWidget>

namespace host {

// The host's top-level window: created hidden, keeps one child (the engine's view) filling it,
// follows the rounded-corner rule, and ends the event loop when it closes if asked to.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow();
    ~HostWindow() override;

    // Creates the window (hidden) at |origin| with |size| in logical pixels. Returns onCreated().
    bool create(const QString& title, const QPoint& origin, const QSize& size);

    void attachContent(QWidget* child);
    QWidget* content() const { return content_; }
    void setQuitWhenClosed(bool quit) { quitWhenClosed_ = quit; }

    bool roundCorners() const { return roundCorners_; }
    void setRoundCorners(bool on);
    void applyRoundCorners();

protected:
    virtual bool onCreated() { return true; }
    virtual void onDestroying() {}

    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<QWidget> content_;
    bool quitWhenClosed_ = false;
    bool roundCorners_ = true;
    bool destroyed_ = false;
};

}  // namespace host
