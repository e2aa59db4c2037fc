/*
 * Draws the whiteboard's tool strip, with its colour and width icons painted in code. The
 * constructor lays out the buttons and fills colors_ and widths_ in the order of kColors and
 * kWidths, and showSelection later pairs them by index. A click goes out as a signal and stores
 * nothing here, so the owner answers it by calling showSelection with the resulting tool, colour
 * and width.
 */
#include "features/meeting/whiteboard/whiteboard_toolbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "core/i18n/i18n.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// The checked and hover rules weigh the same, so the later one wins: a checked button under the
// pointer turns hover grey.
constexpr auto kBarStyle =
    "#whiteboardToolbar { background: #F0F0F0; border-bottom: 1px solid #DDDDDD; }"
    "QToolButton { border: none; border-radius: 6px; padding: 4px; background: transparent; }"
    "QToolButton:checked { background: #D6E4FF; }"
    "QToolButton:hover { background: #E4E4E4; }"
    "#whiteboardClear { color: #D32F2F; font-weight: bold; }";

// The pixmap is 24 + 6 = 30 pixels wide. The disc covers 3 to 27 and the ring's inner edge lies at
// 2, which leaves a gap of one pixel between them.
QIcon colorIcon(quint32 argb, bool ringed) {
    const int d = WhiteboardToolbar::kColorDiameter;
    QPixmap pixmap(d + 6, d + 6);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (ringed) {
        painter.setPen(QPen(QColor(0x1E88E5), 2));
        painter.drawEllipse(QRectF(1, 1, d + 4, d + 4));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(argb));
    painter.drawEllipse(QRectF(3, 3, d, d));
    return QIcon(pixmap);
}

// Shows the stroke at its own size: width 16 gives a radius of 8 around (14, 14), so the dot
// covers 6 to 22 of the 28 pixel square.
QIcon dotIcon(double width) {
    const int s = WhiteboardToolbar::kWidthSquare;
    QPixmap pixmap(s, s);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x333333));
    painter.drawEllipse(QPointF(s / 2.0, s / 2.0), width / 2, width / 2);
    return QIcon(pixmap);
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: #CCCCCC;"));
    return line;
}

}  // namespace

WhiteboardToolbar::WhiteboardToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("whiteboardToolbar"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kBarStyle));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);

    auto toolButton = [&](const char* name, const QString& text, WhiteboardTool tool) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setToolTip(plainToolTip(text));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Qt flips a checkable button before it sends clicked, so the marks match the real
        // selection again once showSelection runs. setChecked sends no clicked, so that call
        // cannot loop back.
        connect(button, &QToolButton::clicked, this, [this, tool] { emit toolChosen(tool); });
        row->addWidget(button);
        return button;
    };
    pen_ = toolButton("whiteboardPen", app::tr(QStringLiteral("whiteboard.pen")),
                      WhiteboardTool::pen);
    eraser_ = toolButton("whiteboardEraser", app::tr(QStringLiteral("whiteboard.eraser")),
                         WhiteboardTool::eraser);
    row->addWidget(separator(this));
    for (quint32 argb : kColors) {
        auto* button = new QToolButton(this);
        // Eight hex digits with leading zeros: 0xFF008800 gives whiteboardColorff008800.
        button->setObjectName(QStringLiteral("whiteboardColor%1").arg(argb, 8, 16, QLatin1Char('0')));
        button->setCheckable(true);
        button->setIconSize(QSize(kColorDiameter + 6, kColorDiameter + 6));
        connect(button, &QToolButton::clicked, this, [this, argb] { emit colorChosen(argb); });
        colors_.append(button);
        row->addWidget(button);
    }
    row->addWidget(separator(this));
    for (double width : kWidths) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("whiteboardWidth%1").arg(width));
        button->setCheckable(true);
        button->setIcon(dotIcon(width));
        button->setIconSize(QSize(kWidthSquare, kWidthSquare));
        connect(button, &QToolButton::clicked, this, [this, width] { emit widthChosen(width); });
        widths_.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    auto* clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("whiteboardClear"));
    clear->setText(app::tr(QStringLiteral("whiteboard.clear")));
    clear->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(clear, &QToolButton::clicked, this, &WhiteboardToolbar::clearClicked);
    row->addWidget(clear);
    // The colour buttons have no icon until this call, which paints them along with the starting
    // marks.
    showSelection(WhiteboardTool::pen, kColors[0], 4);
}

void WhiteboardToolbar::showSelection(WhiteboardTool tool, quint32 color, double width) {
    pen_->setChecked(tool == WhiteboardTool::pen);
    eraser_->setChecked(tool == WhiteboardTool::eraser);
    for (std::size_t i = 0; i < kColors.size(); ++i) {
        // With the eraser no colour is ringed, while the width below stays marked for both tools.
        const bool selected = tool == WhiteboardTool::pen && color == kColors[i];
        colors_[int(i)]->setChecked(selected);
        colors_[int(i)]->setIcon(colorIcon(kColors[i], selected));
    }
    // The comparison is exact, so a width outside kWidths, such as 5, leaves all four buttons
    // unmarked.
    for (std::size_t i = 0; i < kWidths.size(); ++i) widths_[int(i)]->setChecked(width == kWidths[i]);
}

}  // namespace app
