#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace app {

class AvatarWidget;

// The profile card's square avatar: the picture when there is an address, else the name's
// initial on a colour that the name picks.
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 52;
    static constexpr int kRadius = 12;
    static constexpr int kInitialSize = 20;

    explicit ProfileAvatar(QWidget* parent = nullptr);

    void set(const QString& name, const std::optional<QString>& avatarUrl);
    const QString& initial() const { return initial_; }
    QRgb color() const { return color_; }
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AvatarWidget* picture_;
    QString initial_;
    QRgb color_ = 0;
};

}  // namespace app
