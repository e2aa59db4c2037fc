/*
 * Lets the user pick a room layout from a two-column grid of drawn choices and hands back the
 * chosen id. The ids in options() tie the parts together: they select the drawing in
 * paintLayoutIcon(), form the cells' object names and travel through chosen(). The dialog only
 * emits chosen() or closed(); ask() puts it in a modal overlay, finishes that overlay on either
 * signal and resumes with the outcome. Cells are placed by hand, so heightForWidth() and
 * placeCells() have to follow the same arithmetic.
 */
#include "features/meeting/widgets/room/room_layout_dialog.h"

#include <QAbstractButton>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <memory>

#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "features/meeting/widgets/room/meeting_glyphs.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kHeaderHeight = 40;
constexpr int kHeaderIconSize = 20;
constexpr int kCellRadius = 8;
constexpr int kCellIconSize = 22;
constexpr int kCellTextSize = 13;
constexpr int kTintAlpha = 20;
constexpr int kResultChosen = 1;
constexpr QRgb kText = 0xFF1F2937;
constexpr QRgb kIconGrey = 0xFF6B7280;

class HeaderIcon : public QWidget {
public:
    explicit HeaderIcon(QWidget* parent) : QWidget(parent) { setFixedSize(kHeaderIconSize, kHeaderIconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintMeetingGlyph(p, QRectF(rect()), MeetingGlyph::grid, QColor::fromRgba(RoomLayoutDialog::kAccent));
    }
};

// One choice: its drawing and label, tinted and checked when it is the current layout.
class LayoutCell : public QAbstractButton {
public:
    // The argument is moved into option_, so the body must read option_ and not option. cell()
    // finds a choice by the "layout-" name set here.
    LayoutCell(RoomLayoutOption option, bool current, QWidget* parent)
        : QAbstractButton(parent), option_(std::move(option)), current_(current) {
        setObjectName(QStringLiteral("layout-") + option_.id);
        setText(option_.label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The look depends on current_ alone. A click does not toggle the cell; it only reports
        // the choice.
        setCheckable(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = QColor::fromRgba(RoomLayoutDialog::kAccent);
        QColor tint = accent;
        tint.setAlpha(kTintAlpha);
        // The inset is half of the thicker 1.5 px outline, which keeps the stroke inside the
        // widget instead of clipping it at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(QPen(current_ ? accent : QColor::fromRgba(RoomLayoutDialog::kOutline),
                      current_ ? 1.5 : 1.0));
        p.setBrush(current_ ? tint : QColor(Qt::white));
        p.drawRoundedRect(box, kCellRadius, kCellRadius);
        if (hasFocus()) {
            p.setPen(QPen(accent, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(2, 2, -2, -2), kCellRadius - 2, kCellRadius - 2);
        }
        const QColor ink = current_ ? accent : QColor::fromRgba(kIconGrey);
        const QRectF icon(12, (height() - kCellIconSize) / 2.0, kCellIconSize, kCellIconSize);
        RoomLayoutDialog::paintLayoutIcon(p, icon, option_.id, ink);
        QFont f = font();
        f.setPixelSize(kCellTextSize);
        if (current_) f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(current_ ? accent : QColor::fromRgba(kText));
        const QFontMetrics m(f);
        const int left = int(icon.right()) + 8;
        // The icon ends at 12 + 22 = 34, so the text starts at 42. The 28 px kept free on the
        // right hold the check mark, which starts 6 px after the label and is 11 px wide. A cell
        // 160 px wide leaves 160 - 42 - 28 = 90 px for the label.
        const QString label = m.elidedText(text(), Qt::ElideRight, width() - left - 28);
        p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        if (!current_) return;
        // The check mark after the label.
        const qreal x = left + m.horizontalAdvance(label) + 6;
        const qreal y = height() / 2.0;
        p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPolygonF tick;
        tick << QPointF(x, y) << QPointF(x + 4, y + 4) << QPointF(x + 11, y - 4);
        p.drawPolyline(tick);
    }

private:
    RoomLayoutOption option_;
    bool current_;
};

}  // namespace

// The order here is the order on screen, two to a row, and the first entry gets the focus in
// ask(). A new id also needs its own branch in paintLayoutIcon(), or it is drawn like "surround".
const QList<RoomLayoutOption>& RoomLayoutDialog::options() {
    static const QList<RoomLayoutOption> list{
        {QStringLiteral("grid_9"), QStringLiteral("宫格视图（9人）")},
        {QStringLiteral("grid_25"), QStringLiteral("宫格视图（25人）")},
        {QStringLiteral("grid_49"), QStringLiteral("宫格视图（49人）")},
        {QStringLiteral("speaker"), QStringLiteral("演讲者布局")},
        {QStringLiteral("sidebar"), QStringLiteral("右侧成员列表")},
        {QStringLiteral("l_top"), QStringLiteral("上 L 型布局")},
        {QStringLiteral("l_bottom"), QStringLiteral("下 L 型布局")},
        {QStringLiteral("surround"), QStringLiteral("回型布局")},
    };
    return list;
}

// Draws the layout as blocks given in fractions of the icon's width. Heights are scaled by the
// width too, so r is expected to be square.
void RoomLayoutDialog::paintLayoutIcon(QPainter& p, const QRectF& r, const QString& id,
                                       const QColor& color) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal s = r.width();
    const qreal g = s * 0.08;  // gap between blocks
    auto block = [&](qreal x, qreal y, qreal w, qreal h) {
        // Each block gives up g / 2 on all sides, so two neighbours end up g apart. In a 22 px
        // icon g is 1.76, and a block of the 3 by 3 grid shrinks from 7.33 to 5.57 px.
        p.drawRoundedRect(QRectF(r.left() + x * s, r.top() + y * s, w * s, h * s).adjusted(g / 2, g / 2, -g / 2, -g / 2),
                          1, 1);
    };
    auto grid = [&](int n) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) block(qreal(j) / n, qreal(i) / n, 1.0 / n, 1.0 / n);
    };
    if (id == QLatin1String("grid_9")) {
        grid(3);
    } else if (id == QLatin1String("grid_25")) {
        grid(4);
    } else if (id == QLatin1String("grid_49")) {
        grid(5);
    } else if (id == QLatin1String("speaker")) {
        // The speaker takes the upper 0.72 of the height and four equal blocks share the 0.28
        // below.
        block(0, 0, 1, 0.72);
        for (int i = 0; i < 4; ++i) block(i * 0.25, 0.72, 0.25, 0.28);
    } else if (id == QLatin1String("sidebar")) {
        block(0, 0, 0.7, 1);
        for (int i = 0; i < 3; ++i) block(0.7, i / 3.0, 0.3, 1 / 3.0);
    } else if (id == QLatin1String("l_top")) {
        // Three blocks along the top and four down the right side form the L; the large block
        // fills the remaining 0.75 by 0.72.
        for (int i = 0; i < 3; ++i) block(i * 0.25, 0, 0.25, 0.28);
        for (int i = 0; i < 4; ++i) block(0.75, i * 0.25, 0.25, 0.25);
        block(0, 0.28, 0.75, 0.72);
    } else if (id == QLatin1String("l_bottom")) {
        // The three side blocks of 0.24 add up to 0.72, the height of the large block, so the
        // bottom row of four starts level under both.
        for (int i = 0; i < 3; ++i) block(0.75, i * 0.24, 0.25, 0.24);
        block(0, 0, 0.75, 0.72);
        for (int i = 0; i < 4; ++i) block(i * 0.25, 0.72, 0.25, 0.28);
    } else {
        // A ring around a half-size centre: four blocks above, four below and one tall block on
        // each side. Ids that match no branch above also end here.
        for (int i = 0; i < 4; ++i) block(i * 0.25, 0, 0.25, 0.25);
        for (int i = 0; i < 4; ++i) block(i * 0.25, 0.75, 0.25, 0.25);
        block(0, 0.25, 0.25, 0.5);
        block(0.75, 0.25, 0.25, 0.5);
        block(0.25, 0.25, 0.5, 0.5);
    }
    p.restore();
}

RoomLayoutDialog::RoomLayoutDialog(const QString& currentId, QWidget* parent)
    : QWidget(parent), current_(currentId) {
    setObjectName(QStringLiteral("roomLayoutDialog"));
    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new HeaderIcon(header_));
    auto* title = new PlainLabel(QStringLiteral("选择布局"), header_);
    title->setFont(AppTheme::font(kTitleSize, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: #1F2937;"));
    row->addWidget(title, 1);
    close_ = new CloseButton(14, header_);
    close_->setObjectName(QStringLiteral("layoutDialogClose"));
    connect(close_, &QAbstractButton::clicked, this, &RoomLayoutDialog::closed);
    row->addWidget(close_);
    QWidget* previous = nullptr;
    for (const RoomLayoutOption& option : options()) {
        auto* cell = new LayoutCell(option, option.id == currentId, this);
        const QString id = option.id;
        connect(cell, &QAbstractButton::clicked, this, [this, id] { emit chosen(id); });
        cells_.append(cell);
        // The close button is created before the cells and would come first in the default tab
        // order. Chaining the cells and then close_ makes Tab go through the choices first.
        if (previous) setTabOrder(previous, cell);
        previous = cell;
    }
    if (previous) setTabOrder(previous, close_);
}

QAbstractButton* RoomLayoutDialog::cell(const QString& id) const {
    for (QAbstractButton* c : cells_)
        if (c->objectName() == QStringLiteral("layout-") + id) return c;
    return nullptr;
}

// The fraction is dropped here, once for both users of the value, so the height reported and the
// rows placed stay in step.
int RoomLayoutDialog::cellHeight(int width) const {
    const int cellWidth = (width - 2 * kPadding - kCellGap) / 2;
    return cellWidth / kCellAspect;
}

int RoomLayoutDialog::heightForWidth(int width) const {
    // Rounds up so that an odd last cell still gets a row: 8 cells make 4 rows with 3 gaps between
    // them, and 7 cells would make 4 rows as well.
    const int rows = int((cells_.size() + 1) / 2);
    return kPadding + kHeaderHeight + kCellGap + rows * cellHeight(width) + (rows - 1) * kCellGap +
           kPadding;
}

void RoomLayoutDialog::placeCells() {
    header_->setGeometry(kPadding, kPadding, width() - 2 * kPadding, kHeaderHeight);
    const int cellWidth = (width() - 2 * kPadding - kCellGap) / 2;
    const int h = cellHeight(width());
    const int top = kPadding + kHeaderHeight + kCellGap;
    // i % 2 is the column and i / 2 the row, so the cell with index 5 goes to the right column of
    // the third row.
    for (int i = 0; i < cells_.size(); ++i)
        cells_[i]->setGeometry(kPadding + (i % 2) * (cellWidth + kCellGap), top + (i / 2) * (h + kCellGap),
                               cellWidth, h);
}

void RoomLayoutDialog::resizeEvent(QResizeEvent*) {
    placeCells();
}

void RoomLayoutDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

// currentId is taken by value because the coroutine outlives the call. Picking the current layout
// again returns its id like any other choice; closing returns nothing.
QCoro::Task<std::optional<QString>> RoomLayoutDialog::ask(QWidget* context, QString currentId) {
    auto* dialog = new RoomLayoutDialog(currentId);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    // Shared between the handler and the coroutine, so the id can still be read after the wait
    // without touching the dialog.
    auto picked = std::make_shared<QString>();
    // The id is stored before finish(), since finishing is what lets the waiting coroutine go on
    // and read it. With the overlay as context object, the connection ends with the overlay and
    // the raw pointer is not used after it.
    connect(dialog, &RoomLayoutDialog::chosen, overlay, [o = overlay.data(), picked](const QString& id) {
        *picked = id;
        o->finish(kResultChosen);
    });
    connect(dialog, &RoomLayoutDialog::closed, overlay, [o = overlay.data()] { o->finish(0); });
    overlay->open();
    // The first choice takes the focus.
    if (QAbstractButton* first = dialog->cell(options().front().id)) first->setFocus();
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    // A result other than kResultChosen, such as the 0 from the close button, means no choice was
    // made, and picked is then left unread.
    if (result != kResultChosen) co_return std::nullopt;
    std::optional<QString> out = *picked;
    co_return out;
}

}  // namespace app
