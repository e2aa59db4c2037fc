#pragma once

#include <QWidget>

#include "features/meeting/widgets/meeting_list/meeting_tab_glyph.h"

class QLabel;

namespace app {

// One grey icon-and-text line of a meeting card.
class MeetingInfoRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 14;
    static constexpr int kFontSize = 12;

    MeetingInfoRow(MeetingTabGlyph::Kind icon, const QString& text, QWidget* parent = nullptr);

    QString text() const;

private:
    QLabel* text_;
};

}  // namespace app
