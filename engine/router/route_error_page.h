#pragma once

#include <QWidget>

class QLabel;

namespace engine {

// Shown for a location that leads nowhere (no route, no page, or a redirect loop).
class RouteErrorPage : public QWidget {
    Q_OBJECT

public:
    RouteErrorPage(const QString& location, const QString& reason, QWidget* parent = nullptr);

    QString text() const;

private:
    QLabel* label_;
};

}  // namespace engine
