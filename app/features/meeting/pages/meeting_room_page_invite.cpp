// The room page's invitations: the choice dialog, the share page and the contact route.

#include <QPointer>
#include <QSet>
#include <exception>

#include "engine/state/provider_container.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/pages/qr_code_share_page.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/services/meeting_api.h"
#include "features/meeting/widgets/invite/contact_picker_dialog.h"
#include "features/meeting/widgets/invite/invite_choice_dialog.h"

namespace app {

QCoro::Task<void> MeetingRoomPage::showInviteOptions() {
    QPointer<MeetingRoomPage> self(this);
    if (!room().state().meeting) co_return;
    auto asked = InviteChoiceDialog::show(this);
    closeWithPage();
    const std::optional<QString> choice = co_await std::move(asked);
    if (!self || !choice) co_return;
    if (*choice == QLatin1String(InviteChoiceDialog::kQrCode)) {
        // The record as the room holds it now, not as it was when the button was pressed.
        if (const std::optional<MeetingModel> meeting = room().state().meeting) {
            // Its way to the messages takes the pages above the shell away, this one too: the
            // meeting goes on in the shell.
            auto shown = QrCodeSharePage::show(this, *meeting, [self] {
                if (self) self->keepInShell();
            });
            closeWithPage();
            co_await std::move(shown);
        }
    } else {
        co_await inviteUsers();
    }
}

QCoro::Task<void> MeetingRoomPage::inviteUsers() {
    QPointer<MeetingRoomPage> self(this);
    const MeetingRoomState& state = room().state();
    if (!state.meeting) co_return;
    const qint64 meetingId = state.meeting->id;
    QSet<qint64> existingIds;
    for (const ParticipantModel& p : state.participants) existingIds.insert(p.userId);
    engine::ProviderContainer& container = container_;
    auto asked = ContactPickerDialog::show(this, container, existingIds);
    closeWithPage();
    const std::optional<QList<qint64>> chosen = co_await std::move(asked);
    if (!self || !chosen || chosen->isEmpty()) co_return;
    try {
        const bool sent =
            co_await container.read(meetingApiProvider).inviteUsers(meetingId, *chosen);
        if (!self) co_return;
        if (sent)
            showSnack(QStringLiteral("已向 ") + QString::number(chosen->size()) +
                          QStringLiteral(" 人发送邀请"),
                      kSnackDuration);
        else
            showSnack(QStringLiteral("发送邀请失败"), kSnackDuration);
    } catch (...) {
        if (self)
            showSnack(QStringLiteral("发送邀请失败: ") +
                          room_page::snackFailure(std::current_exception()),
                      kSnackDuration);
    }
}

}  // namespace app
