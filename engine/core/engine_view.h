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

private:
    QWidget* content_ = nullptr;
};

}  // namespace engine
