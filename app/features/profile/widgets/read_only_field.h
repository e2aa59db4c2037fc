#pragma once

#include <QString>
#include <QWidget>

namespace app {

// A value the user cannot change, in a light grey box: a symbol at the left, the label in small
// grey text and the value below it.
class ReadOnlyField : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFill = 0xFFEFF1F4;
    static constexpr QRgb kBorder = 0xFFE5E6EB;
    static constexpr int kRadius = 10;
    static constexpr int kHeight = 58;

    ReadOnlyField(QString label, QString value, QString symbol, QWidget* parent = nullptr);

    const QString& value() const { return value_; }
    QSize sizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QString value_;
    QString symbol_;
};

}  // namespace app
