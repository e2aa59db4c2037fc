#pragma once

#include <QWidget>

class QLabel;

namespace app {

class AvatarWidget;

// The top card of the group settings: the group's avatar, name and member count, and for those who
// may rename it an edit mark; a tap emits tapped() only while editable.
class GroupSettingsHeaderCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 56;
    static constexpr int kNameSize = 17;
    static constexpr int kCountSize = 13;

    explicit GroupSettingsHeaderCard(QWidget* parent = nullptr);

    void setGroup(const QString& name, const QString& avatarUrl, const QString& memberCountText);
    void setEditable(bool editable);
    bool isEditable() const { return editable_; }
    QString nameText() const;

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AvatarWidget* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* edit_ = nullptr;
    bool editable_ = false;
};

}  // namespace app
