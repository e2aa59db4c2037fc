#pragma once

#include <QWidget>

namespace app {

// What a viewer sees while the meeting's live address is still being fetched: black, with a
// spinner and a short wait text, leaving the control bar's strip at the bottom free.
class HlsLoadingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWindow = 900;
    static constexpr int kWideBottomReserve = 112;
    static constexpr int kNarrowBottomReserve = 122;
    static constexpr int kSpinnerSize = 36;

    explicit HlsLoadingView(QWidget* parent = nullptr);

    // The strip left to the control bar in a window of that width.
    static int bottomReserve(int windowWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeContent();
    QWidget* content_ = nullptr;
};

}  // namespace app
