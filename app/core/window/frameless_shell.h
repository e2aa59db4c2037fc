#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace engine {
class WindowControl;
}

namespace app {

class ResizeGrip;
class TitleBar;

// Wraps the whole content of a frameless window and gives what the system frame would: a title bar
// with drag area and window buttons and, when resizable, eight invisible resize grips along the
// edges and corners of the content. While the immersive flag is on, the content is shown alone.
class FramelessShell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kMainWindowTitle = "Tavrin";

    // |onClose| replaces the close request sent through |window| when it is set; a main window
    // leaves it unset so that its close request reaches the guarded close.
    FramelessShell(engine::WindowControl* window, QString title, std::function<void()> onClose = {},
                   bool resizable = true, QWidget* parent = nullptr);

    // The window content, owned by the shell; a new one replaces (and deletes) the old one.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    QString title() const;
    void setTitle(const QString& title);
    bool isResizable() const { return resizable_; }
    bool isMaximized() const { return maximized_; }

    TitleBar* titleBar() const { return titleBar_; }
    // Where the content (and the grips over it) lies; dialogs are laid over it.
    QWidget* contentArea() const { return body_; }
    // Empty when the shell is not resizable.
    const QList<ResizeGrip*>& grips() const { return grips_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshMaximized();
    void setMaximized(bool maximized);
    void applyImmersive(bool on);
    void layoutBody();

    QPointer<engine::WindowControl> window_;
    bool resizable_;
    bool maximized_ = false;
    TitleBar* titleBar_;
    QWidget* body_;
    QPointer<QWidget> child_;
    QList<ResizeGrip*> grips_;
};

}  // namespace app
