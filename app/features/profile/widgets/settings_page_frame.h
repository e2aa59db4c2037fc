#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace app {

class SheetIconButton;

// The frame of a settings page in the profile sheet: an app bar with a back button and the title,
// and below it a body centred and at most kMaxBodyWidth wide.
class SettingsPageFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBodyWidth = 640;
    static constexpr int kBodyMargin = 24;

    explicit SettingsPageFrame(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Adds |content| under what the body holds; the body keeps its content at the top.
    void addContent(QWidget* content);
    SheetIconButton* backButton() const { return back_; }

signals:
    void backTapped();

private:
    SheetIconButton* back_;
    QLabel* title_;
    QVBoxLayout* body_;
};

}  // namespace app
