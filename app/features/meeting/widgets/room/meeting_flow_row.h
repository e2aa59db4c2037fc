#pragma once

#include <QWidget>

namespace app {

// Lays its child widgets out left to right at their size hints and wraps them onto new lines.
class MeetingFlowRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 6;

    explicit MeetingFlowRow(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Places the children for |width| (only when |apply|) and gives the height used.
    int arrange(int width, bool apply) const;
};

}  // namespace app
