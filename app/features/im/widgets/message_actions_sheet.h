#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "features/im/widgets/message_actions.h"

namespace app {

// The long-press sheet of one message: a row per offered action. It opens with the keyboard on
// the first row; Tab moves down the rows, Enter or Space picks, Escape closes.
class MessageActionsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kRowHeight = 48;

    explicit MessageActionsSheet(const QList<MessageAction>& actions, QWidget* parent = nullptr);

    // Opens the sheet over |context|'s window; a tap closes it, then |onChosen| gets the value.
    static void open(QWidget* context, const QList<MessageAction>& actions,
                     std::function<void(const QString&)> onChosen);

signals:
    void chosen(const QString& value);
};

}  // namespace app
