#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <QWidget>

namespace engine {

class PluginRegistrar;

// Control of the window that holds an engine's view: the application shows, shapes and places
// it. Events arrive as signals; close requests are reported instead of closing while
// preventClose is set.
class WindowControl : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPluginName = "window_control";

    explicit WindowControl(QWidget* window, QObject* parent = nullptr);
    ~WindowControl() override;

    // Registers the plug-in on an engine (the host calls this for every engine).
    static void registerWith(PluginRegistrar* registrar);

    QWidget* window() const { return window_; }

    void show();
    void hide();
    void focus();
    void minimize();
    void maximize();
    void unmaximize();
    // A minimised window comes back as it was (maximised stays maximised); any other to normal.
    void restore();
    void close();  // asks to close: emits closeRequested while preventClose is set
    void destroy();  // closes for good, whatever preventClose says

    bool isVisible() const;
    bool isMinimized() const;
    bool isMaximized() const;
    bool isFocused() const;

    void setFrameless(bool frameless);
    bool isFrameless() const { return frameless_; }
    void setPreventClose(bool prevent) { preventClose_ = prevent; }
    bool isPreventClose() const { return preventClose_; }
    void setTitle(const QString& title);
    void setAlwaysOnTop(bool onTop);

    // Bounds in logical pixels of the window's frame, origin at the top-left of the desktop.
    QRect bounds() const;
    void setBounds(const QRect& bounds);
    void setSize(const QSize& size);
    void setPosition(const QPoint& position);
    void setMinimumSize(const QSize& size);
    void center();

    // Hand a press over to the window manager: move the window, or resize it from an edge.
    void startDragging();
    void startResizing(Qt::Edges edges);

signals:
    void moved();
    void resized();
    void minimized();
    void maximized();
    void unmaximized();
    void restored();
    void shown();
    void hidden();
    void focused();
    void blurred();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    bool frameless_ = false;
    bool preventClose_ = false;
    bool closingForGood_ = false;
    Qt::WindowStates lastStates_ = Qt::WindowNoState;
};

}  // namespace engine
