#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "features/meeting/models/meeting_model.h"

class QLabel;
class QLayout;
class QPushButton;

namespace app {

class MeetingShareNotice;
class QrCodeView;
class ServerConfig;

// The card through which a meeting is passed on: a QR code of its web join link, its title, code,
// time and password notice, the link, and buttons that copy the code, the link or a whole
// invitation. Without a configured server address there is no link to show, encode or copy.
class QrCodeSharePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kRadius = 16;
    static constexpr std::chrono::milliseconds kCopiedDuration{2'000};
    static constexpr std::chrono::milliseconds kInviteCopiedDuration{3'000};
    static constexpr QRgb kWarning = 0xFFD97706;
    static constexpr QRgb kLinkBox = 0xFFF5F7FA;

    // Opens over |context|'s window; completes when it closes. |beforeMessages| runs before the
    // way to the messages takes the pages above the main window away.
    static QCoro::Task<void> show(QWidget* context, MeetingModel meeting,
                                  std::function<void()> beforeMessages = {});

    QrCodeSharePage(MeetingModel meeting, const ServerConfig& config, QWidget* parent = nullptr);
    using QWidget::show;

    // The whole body's height: the overlay shows all of it when the window has room.
    QSize sizeHint() const override;

    // Month/day hour:minute in local time, month and day unpadded (3/5 09:07).
    static QString fmt(const QDateTime& time);
    // The start, and " - " with the end when there is one.
    QString timeRange() const;
    // None without a configured server address.
    std::optional<QString> joinLink() const;
    // The invitation for chats; none without a join link.
    std::optional<QString> inviteText() const;

    void copyToClipboard(const QString& text);
    void shareToIM();

    const MeetingModel& meeting() const { return meeting_; }
    QrCodeView* qrCode() const { return qr_; }
    QLabel* linkLabel() const { return link_; }
    QLabel* passwordNotice() const { return passwordNotice_; }
    QLabel* timeLabel() const { return time_; }
    QPushButton* copyCodeButton() const { return copyCode_; }
    QPushButton* copyLinkButton() const { return copyLink_; }
    QPushButton* shareButton() const { return share_; }
    QWidget* closeButton() const { return close_; }
    // Null until the first message.
    MeetingShareNotice* notice() const { return notice_; }

signals:
    void closed();
    // "Go to messages" was chosen; the pages above the main window go next.
    void goingToMessages();

private:
    void say(const QString& text, std::chrono::milliseconds duration, const QString& action = {},
             std::function<void()> run = {});

    const MeetingModel meeting_;
    const ServerConfig& config_;
    QLayout* header_ = nullptr;
    QWidget* body_ = nullptr;
    QrCodeView* qr_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* passwordNotice_ = nullptr;
    QLabel* link_ = nullptr;
    QPushButton* copyCode_ = nullptr;
    QPushButton* copyLink_ = nullptr;
    QPushButton* share_ = nullptr;
    QWidget* close_ = nullptr;
    MeetingShareNotice* notice_ = nullptr;
};

}  // namespace app
