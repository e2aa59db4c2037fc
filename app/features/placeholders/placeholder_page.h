#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace app {

// A stand-in for a screen that is not built yet: its name and the arguments it was given.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    // |arguments| are "name: value" lines.
    PlaceholderPage(QString screenName, QStringList arguments = {}, QWidget* parent = nullptr);

    const QString& screenName() const { return screenName_; }
    const QStringList& arguments() const { return arguments_; }

private:
    QString screenName_;
    QStringList arguments_;
};

}  // namespace app
