#pragma once

#include <QCoroTask>
#include <QDate>
#include <QTime>
#include <optional>

class QWidget;

namespace app {

// The date and time choosers the schedule form opens, as dialogs over |context|'s window. Each
// completes with the choice, or none when the user cancelled or the window went away.
class MeetingDateTimePicker {
public:
    static constexpr int kDateWidth = 340;
    static constexpr int kTimeWidth = 260;

    MeetingDateTimePicker() = delete;

    static QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate first, QDate initial,
                                                      QDate last);
    static QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial);
};

}  // namespace app
