#pragma once

#include <QString>
#include <QWidget>

namespace app {

class HlsLivePlayer;

// A viewer's room: the meeting's live stream fitted inside the area on black, above the control
// bar's strip (the same strip as the loading view).
class HlsView : public QWidget {
    Q_OBJECT
public:
    explicit HlsView(QString hlsUrl, QWidget* parent = nullptr);

    void setHlsUrl(QString hlsUrl);
    HlsLivePlayer* player() const { return player_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeContent();
    HlsLivePlayer* player_ = nullptr;
};

}  // namespace app
