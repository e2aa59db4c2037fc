#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "shared/widgets/text_field_dialog.h"

namespace app {

// The host's rename of the meeting: a field pre-filled with the current title, at most kMaxLength
// characters. The confirm button gives the trimmed text; cancel, Escape or a tap beside it give
// nothing.
class MeetingRenameDialog : public TextFieldDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kMaxLength = 40;

    explicit MeetingRenameDialog(const QString& currentTitle, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString currentTitle);

    // The title to send for what the dialog gave: none when it gave nothing, an empty text or
    // the current title.
    static std::optional<QString> titleToSend(const QString& currentTitle,
                                              const std::optional<QString>& result);
};

}  // namespace app
