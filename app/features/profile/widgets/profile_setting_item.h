#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "features/profile/widgets/sheet_glyph.h"

namespace app {

// One entry of the profile page's settings groups: a white icon in a coloured rounded square, the
// title, an optional grey subtitle, an optional trailing text and a chevron. The whole row reacts
// to a click.
class ProfileSettingItem : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kSubtitledHeight = 62;
    static constexpr int kPaddingH = 16;
    static constexpr int kIconSquare = 30;
    static constexpr int kIconSize = 18;
    static constexpr int kIconRadius = 8;
    static constexpr int kTitleSize = 15;
    static constexpr int kSubtitleSize = 12;
    static constexpr int kTrailingSize = 13;
    static constexpr int kChevronSize = 16;

    ProfileSettingItem(SheetGlyph icon, QColor color, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);
    void setTrailing(const QString& trailing);
    const QString& title() const { return title_; }
    const std::optional<QString>& subtitle() const { return subtitle_; }
    const QString& trailing() const { return trailing_; }
    // Draws a thin line under the row.
    void setDivider(bool divider);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SheetGlyph icon_;
    QColor color_;
    QString title_;
    std::optional<QString> subtitle_;
    QString trailing_;
    bool divider_ = false;
    bool hovering_ = false;
};

}  // namespace app
