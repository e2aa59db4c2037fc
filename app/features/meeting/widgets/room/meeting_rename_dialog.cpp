/*
 * Asks for a new meeting name through the shared text-field dialog and decides which answers are
 * worth sending. ask() gives the dialog's answer as it comes; titleToSend() is the separate step
 * that drops the answers that would change nothing.
 */
#include "features/meeting/widgets/room/meeting_rename_dialog.h"

#include <QColor>

namespace app {

namespace {

constexpr QRgb kAccent = 0xFF2F6BFF;

TextFieldDialog::Options renameOptions() {
    TextFieldDialog::Options o;
    o.title = QStringLiteral("修改会议名");
    o.placeholder = QStringLiteral("输入新的会议名称");
    o.confirmText = QStringLiteral("修改");
    o.confirmColor = QColor::fromRgba(kAccent);
    o.maxLength = MeetingRenameDialog::kMaxLength;
    o.width = MeetingRenameDialog::kWidth;
    o.objectName = QStringLiteral("meetingRenameDialog");
    o.fieldObjectName = QStringLiteral("meetingTitleInput");
    o.confirmObjectName = QStringLiteral("confirmButton");
    return o;
}

}  // namespace

MeetingRenameDialog::MeetingRenameDialog(const QString& currentTitle, QWidget* parent)
    : TextFieldDialog(renameOptions(), currentTitle, parent) {}

// Trimming comes before both tests, so " Standup " against "Standup" gives none, and so does a
// text of spaces.
std::optional<QString> MeetingRenameDialog::titleToSend(const QString& currentTitle,
                                                        const std::optional<QString>& result) {
    if (!result) return std::nullopt;
    const QString title = result->trimmed();
    if (title.isEmpty() || title == currentTitle) return std::nullopt;
    return title;
}

// Not a coroutine itself: the dialog is built at the call, and the task is the one run() returns.
QCoro::Task<std::optional<QString>> MeetingRenameDialog::ask(QWidget* context,
                                                             QString currentTitle) {
    return run(context, new MeetingRenameDialog(currentTitle));
}

}  // namespace app
