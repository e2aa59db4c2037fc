#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "features/im/pages/chat_page.h"
#include "features/meeting/models/meeting_room_params.h"
#include "features/meeting/models/participant_model.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace engine {
class ProviderContainer;
}

namespace app {

class ChatSnackBar;
class DrawerTab;
class ParticipantTile;
struct MeetingRoomState;

// The meeting room's drawer: the participant list with the host's actions, or the meeting's chat.
// A column beside the video in a wide window, a sheet over it in a narrow one. The open tab is the
// page's; the drawer asks for changes through its signals.
class MeetingDrawer : public QWidget {
    Q_OBJECT
public:
    enum class Form { column, sheet };

    static constexpr auto kParticipantsTab = "participants";
    static constexpr auto kChatTab = "chat";
    static constexpr int kSheetTop = 100;       // the sheet leaves the top bar's first row visible
    static constexpr int kSheetRadius = 20;     // the sheet's and the chat view's top corners
    static constexpr int kListBottomGap = 100;  // the last row scrolls clear of the control bar
    static constexpr int kHeaderHeight = 52;
    static constexpr int kTitleSize = 16;
    static constexpr int kCaptionSize = 12;
    static constexpr int kCloseSize = 32;
    static constexpr int kGrabWidth = 36, kGrabHeight = 4;
    static constexpr int kNoticeMs = 4000;
    static constexpr QRgb kLineColor = 0xFFE5E5E5;
    static constexpr QRgb kGreyText = 0xFF999999;

    MeetingDrawer(engine::ProviderContainer& container, MeetingRoomParams params, bool embedded,
                  QWidget* parent = nullptr);

    // Redraws for |state| with |tab| open, as a column or as a sheet.
    void setModel(const MeetingRoomState& state, const QString& tab, Form form);
    Form form() const { return form_; }
    const QString& tab() const { return tab_; }

    // Asks before the host removes a member; only a confirmation sends the kick.
    QCoro::Task<void> confirmKick(qint64 userId, QString name);
    // Opens (creating when needed) the direct chat with |participant| on the conversations
    // screen; the meeting goes on hidden. A failure leaves the user here and says so.
    QCoro::Task<void> startPrivateChat(ParticipantModel participant);

    // For tests.
    DrawerTab* participantsTab() const { return participantsTab_; }
    DrawerTab* chatTab() const { return chatTab_; }
    QToolButton* closeButton() const { return close_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* hostCaption() const { return caption_; }
    QLabel* chatDisabledLabel() const { return chatDisabled_; }
    ChatPage* chatPage() const { return chat_; }
    QList<ParticipantTile*> tiles() const { return tiles_; }
    // The notice on screen, empty when none.
    QString lastNotice() const;

signals:
    void tabSelected(const QString& tab);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildParticipantList(const MeetingRoomState& state);
    void buildChatPanel(const MeetingRoomState& state);
    void clipChat();

    engine::ProviderContainer& container_;
    const MeetingRoomParams params_;
    const bool embedded_;
    Form form_ = Form::column;
    QString tab_;

    // What the list was last built from: unchanged inputs keep the rows (and their focus).
    std::optional<QList<ParticipantModel>> listedParticipants_;
    bool listedAsHost_ = false;
    qint64 listedMe_ = 0;

    QWidget* grab_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
    DrawerTab* participantsTab_ = nullptr;
    DrawerTab* chatTab_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QScrollArea* listScroll_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QLabel* caption_ = nullptr;
    QList<ParticipantTile*> tiles_;
    QWidget* chatHolder_ = nullptr;
    QLabel* chatDisabled_ = nullptr;
    QPointer<ChatPage> chat_;
    ChatSnackBar* notice_ = nullptr;
};

}  // namespace app
