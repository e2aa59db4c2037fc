#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

namespace testserver {

class OrgStore;
class WsHub;
struct MediaRoomSettings;

// One-to-one calls between two signed-in users: relays the invitation and the answers, hands both
// sides the call's media room and a join token for it, and ends the call when a side hangs up,
// goes offline or nobody answers.
//
//   caller "call.invite" {callee_id, type} -> caller "call.invite.ack", callee "call.invited"
//   callee "call.accept" -> callee "call.accept.ack", both "call.accepted"
//   callee "call.reject" -> caller "call.rejected";  caller "call.cancel" -> callee
//   "call.cancelled" either "call.hangup" -> the other "call.ended" {reason "hangup"} a busy callee
//   -> caller "call.busy"; refusals -> "error" {code 5000x, message}
class CallEvents : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeerOffline = 50001;
    static constexpr int kNoSuchCall = 50003;
    static constexpr int kCallOver = 50004;
    static constexpr int kNotInCall = 50005;
    static constexpr int kCallingYourself = 50006;
    static constexpr int kUnsupportedType = 50008;
    static constexpr std::chrono::milliseconds kDefaultRingTimeout{60000};

    CallEvents(OrgStore& store, WsHub& hub, const MediaRoomSettings& media,
               QObject* parent = nullptr);
    ~CallEvents() override;

    void handleFrame(qint64 userId, const QString& event, const QJsonObject& data);
    // The user's last connection closed: their calls end for the peer with reason "offline".
    void userWentOffline(qint64 userId);

    // Unanswered invitations end with reason "timeout" after this long.
    void setRingTimeout(std::chrono::milliseconds timeout) { ringTimeout_ = timeout; }
    // Answers are held back until releaseHeldAnswers(), e.g. to cancel before the acknowledgement.
    void holdAnswers(bool hold) { holdAnswers_ = hold; }
    void releaseHeldAnswers();

    int liveCallCount() const { return int(calls_.size()); }
    // The media room of a call: "call-<id>"; members join as "u-<user id>".
    static QString roomName(qint64 callId);

private:
    struct Call {
        qint64 id = 0;
        qint64 callerId = 0;
        qint64 calleeId = 0;
        int type = 1;
        qint64 conversationId = 0;
        bool answered = false;
        std::unique_ptr<QTimer> ringTimer;
    };

    void onInvite(qint64 userId, const QJsonObject& data);
    void onCancel(qint64 userId, qint64 callId);
    void onReject(qint64 userId, qint64 callId);
    void onAccept(qint64 userId, qint64 callId);
    void onHangup(qint64 userId, qint64 callId);
    // The call the user may act on, or null after an error was sent.
    Call* callFor(qint64 userId, qint64 callId);
    bool inCall(qint64 userId) const;
    void finish(qint64 callId);
    void send(qint64 userId, const QString& event, const QJsonObject& data);
    void sendError(qint64 userId, int code, const QString& message);
    QJsonObject person(qint64 userId) const;
    QString mediaToken(qint64 callId, qint64 userId) const;

    OrgStore& store_;
    WsHub& hub_;
    const MediaRoomSettings& media_;
    QHash<qint64, std::shared_ptr<Call>> calls_;
    qint64 nextCallId_ = 1;
    std::chrono::milliseconds ringTimeout_ = kDefaultRingTimeout;
    bool holdAnswers_ = false;
    QList<std::tuple<qint64, QString, QJsonObject>> held_;
};

}  // namespace testserver
