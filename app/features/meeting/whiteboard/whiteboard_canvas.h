#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "features/meeting/whiteboard/whiteboard_stroke_model.h"

namespace engine::media {
class MediaRoom;
}

namespace app {

class WhiteboardChannel;
class WhiteboardSurface;
class WhiteboardToolbar;

// The meeting's shared board: the toolbar over the drawing area. Local points go out one packet
// each; peers' points and clears arrive through the channel, which names their real sender.
class WhiteboardCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<quint32, 8> kAuthorColors{0xFFE53935, 0xFF1E88E5, 0xFF43A047,
                                                          0xFFFB8C00, 0xFF8E24AA, 0xFF00ACC1,
                                                          0xFFD81B60, 0xFF6D4C41};

    WhiteboardCanvas(qint64 uid, WhiteboardStrokeModel::Clock clock, QWidget* parent = nullptr);
    explicit WhiteboardCanvas(qint64 uid, QWidget* parent = nullptr);
    ~WhiteboardCanvas() override;

    // Listens to and sends through this room from now on; the same room again changes nothing.
    void setRoom(const std::shared_ptr<engine::media::MediaRoom>& room);
    void setAuthor(const QString& uname, quint32 ucolor);
    static quint32 userColorForId(qint64 id);

    const WhiteboardStrokeModel& model() const { return model_; }
    WhiteboardSurface* surface() const { return surface_; }
    WhiteboardChannel& channel() const { return *channel_; }

private:
    void onPressed(QPointF position);
    void onMoved(QPointF position);
    void clearBoard();
    void onRemotePoint(const WhiteboardPoint& point);
    void onRemoteClear();
    void showSelection();

    WhiteboardStrokeModel model_;
    WhiteboardStrokeModel::Clock clock_;
    WhiteboardChannel* channel_ = nullptr;
    WhiteboardToolbar* toolbar_ = nullptr;
    WhiteboardSurface* surface_ = nullptr;
    std::weak_ptr<engine::media::MediaRoom> room_;
    bool hasRoom_ = false;
    QString uname_;
};

}  // namespace app
