#pragma once

#include <QStringList>
#include <QWidget>

namespace testing_support {

// A page that stands in for a real screen in tests: the name it was built as and the arguments it
// was given ("name: value" lines).
class StandInPage : public QWidget {
public:
    explicit StandInPage(QString screenName, QStringList arguments = {}, QWidget* parent = nullptr)
        : QWidget(parent), screenName_(std::move(screenName)), arguments_(std::move(arguments)) {
        setObjectName(screenName_);
    }

    const QString& screenName() const { return screenName_; }
    const QStringList& arguments() const { return arguments_; }

private:
    QString screenName_;
    QStringList arguments_;
};

}  // namespace testing_support
