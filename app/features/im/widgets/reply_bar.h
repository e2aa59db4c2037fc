#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace app {

// The strip above the composer naming the message the next send replies to.
class ReplyBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    explicit ReplyBar(QWidget* parent = nullptr);

    // |quoted|: the replied message's one-line text.
    void setQuoted(const QString& quoted);
    QString text() const;
    QToolButton* closeButton() const { return close_; }

signals:
    void closeRequested();

private:
    QLabel* label_;
    QToolButton* close_;
    QString full_;
};

}  // namespace app
