/*
 * Shows the meeting's title, tool buttons, code and status chips, and rebuilds them all when the
 * model changes. setModel() stores the model and calls build(), which replaces the body widget and
 * the pointers into it; setElapsed() is the cheap path for the clock and touches a single chip.
 * Clicks are not acted on here but leave as renameTapped() and buttonTapped(). Widgets obtained
 * from the accessors are good only until the next rebuild.
 */
#include "features/meeting/widgets/room/meeting_top_bar.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "features/meeting/widgets/room/meeting_flow_row.h"
#include "features/meeting/widgets/room/meeting_info_chip.h"
#include "features/meeting/widgets/room/meeting_tool_button.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

using room_page::TopBarButton;

constexpr QRgb kGradientTop = 0xE6050505;
constexpr int kRenameSize = 22;

const char* objectNameOf(TopBarButton button) {
    switch (button) {
        case TopBarButton::layout: return "topBarLayout";
        case TopBarButton::invite: return "topBarInvite";
        case TopBarButton::camera: return "topBarCamera";
        case TopBarButton::participants: return "topBarParticipants";
        case TopBarButton::chat: return "topBarChat";
    }
    return "";
}

// The small edit icon after the title.
class RenameButton : public QAbstractButton {
public:
    explicit RenameButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kRenameSize, kRenameSize);
        setCursor(Qt::PointingHandCursor);
        setToolTip(plainToolTip(QStringLiteral("修改会议名")));
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintMeetingGlyph(p, QRectF(4, 4, width() - 8, height() - 8), MeetingGlyph::edit,
                          QColor(255, 255, 255, 200));
    }
};

}  // namespace

MeetingTopBar::MeetingTopBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meetingTopBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingH, kPaddingTop, kPaddingH, kPaddingBottom);
}

void MeetingTopBar::setModel(const MeetingTopBarModel& model) {
    // built_ lets the first call through even when its model equals the default one; without it
    // the bar would stay empty.
    if (built_ && model == model_) return;
    model_ = model;
    build();
}

void MeetingTopBar::setElapsed(const QString& text) {
    // Kept in the model as well, so a later setModel() with the same elapsed text compares equal
    // and skips the rebuild. Before the first build there is no chip and only the model takes the
    // text.
    model_.elapsed = text;
    if (elapsedChip_) elapsedChip_->setText(text);
}

MeetingToolButton* MeetingTopBar::toolButton(TopBarButton button) const {
    for (const auto& [id, widget] : buttons_)
        if (id == button) return widget;
    return nullptr;
}

QString MeetingTopBar::shownTitle() const {
    // Searched in body_ and not in the whole bar, because the previous body stays a child until
    // its deferred deletion and holds a label of the same name.
    auto* title = body_ ? body_->findChild<ElidedLabel*>(QStringLiteral("topBarTitle")) : nullptr;
    return title ? title->text() : QString();
}

void MeetingTopBar::build() {
    built_ = true;
    // A rebuild can start inside a click on one of these buttons, when the receiver answers the
    // signal with a new model. Deleting the old body at once would destroy the sender during its
    // own signal. Hiding it makes the layout give it no space until the event loop deletes it.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    // The entries point into the old body; left in place, toolButton() would find them before the
    // new ones.
    buttons_.clear();
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowGap);

    auto* first = new QHBoxLayout;
    first->setSpacing(kButtonGap);
    QFont titleFont = font();
    titleFont.setPixelSize(kTitleSize);
    titleFont.setWeight(QFont::DemiBold);
    auto* title = new ElidedLabel(model_.title, titleFont, Qt::white,
                                  Qt::AlignLeft | Qt::AlignVCenter, body_);
    title->setObjectName(QStringLiteral("topBarTitle"));
    // As wide as its text while there is room, cut with an ellipsis when there is not.
    title->setMaximumWidth(QFontMetrics(titleFont).horizontalAdvance(model_.title) + 2);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    first->addWidget(title, 1);
    rename_ = nullptr;
    if (model_.renamable) {
        auto* rename = new RenameButton(body_);
        rename->setObjectName(QStringLiteral("topBarRename"));
        connect(rename, &QAbstractButton::clicked, this, &MeetingTopBar::renameTapped);
        first->addWidget(rename);
        rename_ = rename;
    }
    // Takes the width left over once the title has reached its maximum, which pushes the tool
    // buttons to the right edge.
    first->addStretch(0);
    for (TopBarButton id : model_.buttons) {
        MeetingToolButton* button = nullptr;
        // A new TopBarButton value needs a case here and in objectNameOf(): button starts as null
        // and is used right after the switch.
        switch (id) {
            case TopBarButton::layout:
                button = new MeetingToolButton(model_.layoutLabel, MeetingGlyph::grid, false, 0,
                                               body_);
                break;
            case TopBarButton::invite:
                button = new MeetingToolButton(app::tr(QStringLiteral("meeting.invite")),
                                               MeetingGlyph::addPerson, false, 0, body_);
                break;
            case TopBarButton::camera:
                button = new MeetingToolButton(app::tr(QStringLiteral("meeting.camera")),
                                               MeetingGlyph::camera, false, 0, body_);
                break;
            case TopBarButton::participants:
                // An unset drawerTab equals neither tab name, so without a tab both this button
                // and the chat button are inactive.
                button = new MeetingToolButton(
                    app::tr(QStringLiteral("meeting.participants")), std::nullopt,
                    model_.drawerTab == QStringLiteral("participants"), model_.participantCount,
                    body_);
                break;
            case TopBarButton::chat:
                button = new MeetingToolButton(app::tr(QStringLiteral("meeting.chat")), std::nullopt,
                                               model_.drawerTab == QStringLiteral("chat"), 0,
                                               body_);
                break;
        }
        button->setObjectName(QLatin1String(objectNameOf(id)));
        // id is captured by value because the click comes long after the loop variable is gone.
        connect(button, &QAbstractButton::clicked, this, [this, id] { emit buttonTapped(id); });
        first->addWidget(button);
        buttons_.emplace_back(id, button);
    }
    column->addLayout(first);

    QFont codeFont = font();
    codeFont.setPixelSize(kCodeSize);
    auto* code = new ElidedLabel(app::tr(QStringLiteral("meeting.codeLabel"), {model_.code}), codeFont,
                                 QColor(255, 255, 255, 153), Qt::AlignLeft | Qt::AlignVCenter,
                                 body_);
    code->setObjectName(QStringLiteral("topBarCode"));
    code->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Pins the code to the width its label asks for, so a tight row takes space from elsewhere.
    code->setFixedWidth(code->sizeHint().width());
    // Holds the optional chips in display order until one of the two branches below places them;
    // body_ is already their parent and owns them.
    std::vector<QWidget*> chips;
    if (model_.audioOnly)
        chips.push_back(new MeetingInfoChip(app::tr(QStringLiteral("meeting.audioOnly")), std::nullopt,
                                            QColor::fromRgba(room_page::kWarning), false, body_));
    if (model_.recording)
        chips.push_back(new MeetingInfoChip(app::tr(QStringLiteral("meeting.recording")), std::nullopt,
                                            QColor::fromRgba(room_page::kAlert), true, body_));
    elapsedChip_ = new MeetingInfoChip(model_.elapsed, MeetingGlyph::timer, std::nullopt, false,
                                       body_);
    elapsedChip_->setObjectName(QStringLiteral("topBarElapsed"));
    headCountChip_ = new MeetingInfoChip(model_.headCount, MeetingGlyph::people, std::nullopt,
                                         false, body_);
    headCountChip_->setObjectName(QStringLiteral("topBarHeadCount"));

    if (model_.wide) {
        auto* second = new QHBoxLayout;
        second->setSpacing(MeetingFlowRow::kSpacing);
        second->addWidget(code);
        for (QWidget* chip : chips) second->addWidget(chip);
        second->addStretch(1);
        second->addWidget(elapsedChip_);
        second->addWidget(headCountChip_);
        column->addLayout(second);
    } else {
        // Changing the parent moves each widget into the flow row, which then owns it. The order
        // of the calls becomes the order of the row's children: code, optional chips, elapsed
        // time, head count.
        auto* flow = new MeetingFlowRow(body_);
        code->setParent(flow);
        for (QWidget* chip : chips) chip->setParent(flow);
        elapsedChip_->setParent(flow);
        headCountChip_->setParent(flow);
        column->addWidget(flow);
    }
    // A child created under an already visible parent starts hidden, so a rebuild of a bar on
    // screen needs this call.
    body_->show();
    updateGeometry();
}

// Both totals include the layout's margins. The width matters only when something in the layout,
// such as a wrapping row, changes its height with it; otherwise the plain size hint is enough.
int MeetingTopBar::heightForWidth(int width) const {
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                         : layout()->totalSizeHint().height();
}

void MeetingTopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Runs from near black at alpha 0xE6, 230 of 255, to nothing at the bottom edge, and is
    // rebuilt at each paint because it follows the current height.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgba(kGradientTop));
    gradient.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), gradient);
}

}  // namespace app
