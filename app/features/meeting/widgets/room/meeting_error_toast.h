#pragma once

#include <QWidget>

class QLabel;

namespace app {

// The room's transient error over the video, above the control bar; it has no close control and
// goes when the room clears its error.
class MeetingErrorToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomGap = 110;  // from the video area's bottom edge

    explicit MeetingErrorToast(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // Fits the toast to its text within |maxWidth|.
    void fit(int maxWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
};

}  // namespace app
