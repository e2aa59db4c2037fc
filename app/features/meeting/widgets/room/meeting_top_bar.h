#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "features/meeting/pages/meeting_room_page_rules.h"

namespace app {

class MeetingInfoChip;
class MeetingToolButton;

// What the room's top bar shows; the page builds it from the room state at every change.
struct MeetingTopBarModel {
    QString title;
    bool renamable = false;
    std::vector<room_page::TopBarButton> buttons;
    QString layoutLabel;
    int participantCount = 0;
    std::optional<QString> drawerTab;
    QString code;
    bool audioOnly = false;
    bool recording = false;
    QString elapsed;
    QString headCount;
    bool wide = true;

    friend bool operator==(const MeetingTopBarModel&, const MeetingTopBarModel&) = default;
};

// The room's top bar over a gradient: the title with its rename button and the tool buttons on
// the first row; the code and the status chips on the second (one line when wide, wrapped when
// narrow).
class MeetingTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaddingH = 16;
    static constexpr int kPaddingTop = 10;
    static constexpr int kPaddingBottom = 14;
    static constexpr int kTitleSize = 15;
    static constexpr int kCodeSize = 11;
    static constexpr int kButtonGap = 8;
    static constexpr int kRowGap = 6;

    explicit MeetingTopBar(QWidget* parent = nullptr);

    void setModel(const MeetingTopBarModel& model);
    const MeetingTopBarModel& model() const { return model_; }
    // Moves the elapsed-time chip on without rebuilding the bar.
    void setElapsed(const QString& text);

    // For tests: the shown tool button of |button|, null when absent.
    MeetingToolButton* toolButton(room_page::TopBarButton button) const;
    MeetingInfoChip* elapsedChip() const { return elapsedChip_; }
    MeetingInfoChip* headCountChip() const { return headCountChip_; }
    QWidget* renameButton() const { return rename_; }
    QString shownTitle() const;

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

signals:
    void buttonTapped(room_page::TopBarButton button);
    void renameTapped();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();

    MeetingTopBarModel model_;
    bool built_ = false;
    QWidget* body_ = nullptr;
    QWidget* rename_ = nullptr;
    MeetingInfoChip* elapsedChip_ = nullptr;
    MeetingInfoChip* headCountChip_ = nullptr;
    std::vector<std::pair<room_page::TopBarButton, MeetingToolButton*>> buttons_;
};

}  // namespace app
