#pragma once

#include <QJsonValue>
#include <QWidget>

#include "engine/state/subscription.h"
#include "features/meeting/models/meeting_room_params.h"

class QLabel;
class QScrollArea;
class QToolButton;

namespace engine {
class ProviderContainer;
}

namespace app {

struct MeetingRoomState;

// The host's sign-in results: who signed in and who of the members in the room did not. Watches
// the room, which it keeps alive while open, and redraws with every change.
class SigninResultsSheet : public QWidget {
    Q_OBJECT
public:
    SigninResultsSheet(engine::ProviderContainer& container, MeetingRoomParams params,
                       QWidget* parent = nullptr);

    // The time text of a sign-in.
    static QString fmtTime(const QJsonValue& value);

    QString headerText() const;
    QToolButton* refreshButton() const { return refresh_; }
    QToolButton* closeButton() const { return close_; }
    QScrollArea* list() const { return scroll_; }

signals:
    void closeRequested();

private:
    void render(const MeetingRoomState& state);

    engine::ProviderContainer& container_;
    const MeetingRoomParams params_;
    engine::Subscription watch_;
    QLabel* header_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QToolButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace app
