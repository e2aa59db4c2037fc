#pragma once

#include <QWidget>

namespace engine {

// The widget the application draws into; it fills the host window's client area.
class EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QWidget* parent = nullptr);

    // The application's root widget, laid out to fill the view.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

protected:
    // The view draws no focus of its own. QWidget's handlers repaint the whole widget, which here
    // is the whole window, every time the window is activated or deactivated.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

private:
    QWidget* content_ = nullptr;
};

}  // namespace engine
