#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

namespace app {

class AvatarWidget;
class CloseButton;
class ElidedLabel;

// A person's card: avatar, name, and department and role, with a close button at the top right.
class UserProfileCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kRadius = 16;
    static constexpr int kAvatarSize = 72;
    static constexpr int kNameSize = 18;
    static constexpr int kDetailSize = 13;
    static constexpr qreal kCloseIconSize = 20;
    static constexpr const char* kDetailSeparator = " \u00B7 ";

    UserProfileCard(QString name, std::optional<QString> avatarUrl, std::optional<QString> deptName,
                    std::optional<QString> roleName, QWidget* parent = nullptr);

    // The name shown: tr("meeting.unknownUser") for an empty name.
    static QString displayName(const QString& name);
    // The department and role that are present and not empty, joined by " · ".
    static QString detailLine(const std::optional<QString>& deptName,
                              const std::optional<QString>& roleName);

    // Opens the card as a modal dialog over |context|'s window; completes when it is closed (its
    // close button, a tap beside it, Escape, or its window going away).
    static QCoro::Task<void> show(QWidget* context, QString name,
                                  std::optional<QString> avatarUrl = {},
                                  std::optional<QString> deptName = {},
                                  std::optional<QString> roleName = {});
    using QWidget::show;

    AvatarWidget* avatar() const { return avatar_; }
    ElidedLabel* nameLabel() const { return name_; }
    ElidedLabel* detailLabel() const { return detail_; }
    CloseButton* closeButton() const { return close_; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AvatarWidget* avatar_;
    ElidedLabel* name_;
    ElidedLabel* detail_;
    CloseButton* close_;
};

}  // namespace app
