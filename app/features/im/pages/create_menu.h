#pragma once

#include <QCoroTask>
#include <QWidget>

namespace app {

// The "new conversation" dialog of the conversation lists: a card titled "新建会话" with one
// option, "创建群聊". Completes with true when the option was chosen, false when the dialog was
// dismissed.
class CreateMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kOptionHeight = 52;
    static constexpr auto kTitle = "新建会话";
    static constexpr auto kCreateGroupText = "创建群聊";

    explicit CreateMenu(QWidget* parent = nullptr);

    static QCoro::Task<bool> ask(QWidget* context);

signals:
    void createGroupChosen();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace app
