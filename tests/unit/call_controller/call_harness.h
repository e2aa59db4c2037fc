/*
 * Runs a real CallController against links that are lambdas recording into public fields, so a
 * test drives one side and reads the other. Server messages go in through event(), which
 * dispatches to the handlers the controller put in the registry; its own messages come out in
 * sent. Time moves when the test advances the manual clock, and media rooms come from the fake
 * hub. The links capture this, so a harness must stay at the address where it was built.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <memory>

#include "core/network/ws_handler_registry.h"
#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/media_room.h"
#include "engine/notify/sound_player.h"
#include "features/call/providers/call_controller.h"
#include "features/meeting/services/media_room_address.h"
#include "tests/unit/call_controller/manual_call_clock.h"

namespace testing_support {

// What the ring was asked to do.
struct RingLog {
    QStringList plays;
    int stops = 0;
};

// The log is shared because makePlayer builds a new player on each request: the plays of
// successive players land in one list, which outlives them.
class RecordingSoundPlayer : public engine::SoundPlayer {
public:
    explicit RecordingSoundPlayer(std::shared_ptr<RingLog> log) : log_(std::move(log)) {}
    void play(const QString& filePath) override { log_->plays.append(filePath); }
    void stop() override { ++log_->stops; }

private:
    std::shared_ptr<RingLog> log_;
};

// A call controller whose socket, router, notifications, media engine, ring and clock are all
// records the test reads and moves.
class CallHarness {
public:
    static constexpr auto kMediaHost = "ws://media.example:7880";

    CallHarness() {
        controller = std::make_shared<app::CallController>(app::CallController::Links{
            .send =
                [this](const QString& event, const QJsonObject& data) {
                    // A dropped connection is reported as false and leaves nothing in sent, so
                    // sent holds just what got through.
                    if (!connected) return false;
                    const QJsonValue id = data.value(QStringLiteral("call_id"));
                    // A message with a call_id is logged with its number, such as call.cancel:7,
                    // and one without as the bare event, such as call.invite, so a test can check
                    // which call was meant.
                    sent.append(id.isUndefined() ? event
                                                 : event + u':' + QString::number(id.toInteger()));
                    return true;
                },
            .on = [this](const QString& e, const app::WsHandlerId& h) { registry.add(e, h); },
            .off = [this](const QString& e, const app::WsHandlerId& h) { registry.remove(e, h); },
            .openCallPage =
                [this] {
                    // Throws before counting, so pagesOpened leaves out the failed attempts.
                    if (pageThrows) throw std::runtime_error("no navigator");
                    ++pagesOpened;
                },
            .notifyIncomingCall = [this](
                                      const QString& body,
                                      const QString& title) { toasts.append(title + u'|' + body); },
            .cancelIncomingCall = [this] { ++toastsCancelled; },
            .inBackground = [this] { return inBackground; },
            .bringToFront = [this] { ++broughtToFront; },
            .createRoom =
                [this] {
                    auto room = hub.createRoom();
                    lastRoom = room;
                    return room;
                },
            .applyMicInput = []() -> QCoro::Task<void> { co_return; },
            .normalizeUrl =
                [](const QString& url) {
                    // Uses the production rewrite, so the loopback URL in the ack below comes out
                    // as kMediaHost.
                    return app::normalizeMediaRoomAddress(url, QLatin1String(kMediaHost));
                },
            .clock = clock,
            .ring = {.makePlayer = [this] { return std::make_unique<RecordingSoundPlayer>(ring); },
                     .fileExists = [this](const QString& path) { return files.contains(path); },
                     .assetPath = [](const QString& rel) { return QStringLiteral("asset:") + rel; },
                     .inMeeting = [this] { return inMeeting; }},
            .setCallLive =
                [this](bool live) {
                    // The room may be gone or not exist yet; the microphone then counts as off.
                    // Both lists grow together, so the same index in each describes the same
                    // notice.
                    const auto room = lastRoom.lock();
                    const auto local = room ? room->localParticipant() : nullptr;
                    callLive.append(live);
                    micOnWhenTold.append(local && local->isMicrophoneEnabled());
                },
        });
    }

    app::CallController& c() { return *controller; }
    const app::CallState& s() const { return controller->state(); }

    void event(const char* name, const QJsonObject& data = {}) {
        registry.dispatch(QLatin1String(name), data);
    }

    // The usual starting points; the peer is user 42 and the call's id 7 (placed) or 9 (received).
    void placeCall(int type = app::call_type::kAudio) {
        c().startCall(QString(), 42, QStringLiteral("Bob"), type);
    }
    void placeAcknowledgedCall(int type = app::call_type::kAudio, const QString& token = {}) {
        // The ack gives the call its id 7, which later events must carry. With a media token the
        // caller joins the room while the phase is still calling.
        placeCall(type);
        event("call.invite.ack", {{"call_id", 7},
                                  {"conversation_id", 3},
                                  {"livekit_url", "ws://127.0.0.1:7880"},
                                  {"livekit_token", token}});
    }
    void receiveCall(int type = app::call_type::kAudio, qint64 id = 9) {
        event("call.invited", {{"caller", QJsonObject{{"user_id", 42}, {"name", "Bob"}}},
                               {"call_id", id},
                               {"conversation_id", 3},
                               {"type", type}});
    }
    void acceptCall(int type = app::call_type::kAudio) {
        // Stops at connecting: the media token arrives with call.accept.ack, which the test sends
        // itself.
        receiveCall(type);
        c().accept();
    }
    void activeCall() {
        placeAcknowledgedCall();
        event("call.accepted", {{"call_id", 7}});
    }
    // A token of this call's media room for this side.
    QString mediaToken() { return hub.issueToken(QStringLiteral("call"), QStringLiteral("u-1")); }

    app::WsHandlerRegistry registry;
    bool connected = true;
    QStringList sent;
    bool pageThrows = false;
    int pagesOpened = 0;
    QStringList toasts;
    int toastsCancelled = 0;
    bool inBackground = false;
    int broughtToFront = 0;
    bool inMeeting = false;
    // What the meeting rooms were told of the call's media, and whether its microphone was on then.
    QList<bool> callLive;
    QList<bool> micOnWhenTold;
    // Weak, so that the harness does not keep a room alive after the controller lets go of it.
    std::weak_ptr<engine::media::MediaRoom> lastRoom;
    QSet<QString> files;
    std::shared_ptr<RingLog> ring = std::make_shared<RingLog>();
    std::shared_ptr<ManualCallClock> clock = std::make_shared<ManualCallClock>();
    engine::media::FakeMediaHub hub;
    // Declared last and so destroyed first, while the registry, logs and hub its links reach into
    // still exist.
    std::shared_ptr<app::CallController> controller;
};

}  // namespace testing_support
