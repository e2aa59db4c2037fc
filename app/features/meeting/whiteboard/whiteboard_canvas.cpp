/*
 * Joins the toolbar, drawing surface, stroke model and network channel into one board. Toolbar
 * choices and pointer moves go to the model first; what the model records is then drawn and sent
 * to peers. Incoming points take the same path without the sending step, and a clear from either
 * side empties the model before the surface is rebuilt.
 */
#include "features/meeting/whiteboard/whiteboard_canvas.h"

#include <QDateTime>
#include <QVBoxLayout>
#include <cstdlib>

#include "features/meeting/whiteboard/whiteboard_channel.h"
#include "features/meeting/whiteboard/whiteboard_surface.h"
#include "features/meeting/whiteboard/whiteboard_toolbar.h"

namespace app {

// Uses the wall clock in milliseconds since the epoch; the other constructor lets the caller
// supply the time.
WhiteboardCanvas::WhiteboardCanvas(qint64 uid, QWidget* parent)
    : WhiteboardCanvas(uid, [] { return QDateTime::currentMSecsSinceEpoch(); }, parent) {}

WhiteboardCanvas::WhiteboardCanvas(qint64 uid, WhiteboardStrokeModel::Clock clock, QWidget* parent)
    : QWidget(parent), model_(uid, clock), clock_(clock) {
    setObjectName(QStringLiteral("whiteboardCanvas"));
    // The three children belong to this widget through Qt and are deleted by the base destructor,
    // after model_ is gone, so their destructors must not use the model.
    channel_ = new WhiteboardChannel(uid, this);
    toolbar_ = new WhiteboardToolbar(this);
    surface_ = new WhiteboardSurface(model_, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar_);
    column->addWidget(surface_, 1);

    // After each choice the toolbar is set from the model, so it shows what the model holds rather
    // than what was clicked.
    connect(toolbar_, &WhiteboardToolbar::toolChosen, this, [this](WhiteboardTool tool) {
        model_.setTool(tool);
        showSelection();
    });
    connect(toolbar_, &WhiteboardToolbar::colorChosen, this, [this](quint32 argb) {
        model_.chooseColor(argb);
        showSelection();
    });
    connect(toolbar_, &WhiteboardToolbar::widthChosen, this, [this](double width) {
        model_.setStrokeWidth(width);
        showSelection();
    });
    connect(toolbar_, &WhiteboardToolbar::clearClicked, this, &WhiteboardCanvas::clearBoard);
    connect(surface_, &WhiteboardSurface::pressed, this, &WhiteboardCanvas::onPressed);
    connect(surface_, &WhiteboardSurface::moved, this, &WhiteboardCanvas::onMoved);
    connect(surface_, &WhiteboardSurface::released, this, [this] { model_.release(); });
    connect(channel_, &WhiteboardChannel::pointReceived, this, &WhiteboardCanvas::onRemotePoint);
    connect(channel_, &WhiteboardChannel::clearReceived, this, &WhiteboardCanvas::onRemoteClear);
}

WhiteboardCanvas::~WhiteboardCanvas() = default;

void WhiteboardCanvas::setRoom(const std::shared_ptr<engine::media::MediaRoom>& room) {
    if (hasRoom_ && room_.lock() == room) return;
    hasRoom_ = room != nullptr;
    // Held weakly, so the board does not keep a room alive.
    room_ = room;
    channel_->attach(room);
}

void WhiteboardCanvas::setAuthor(const QString& uname, quint32 ucolor) {
    // The name is also kept here because clearBoard() puts it into its packet.
    uname_ = uname;
    model_.setAuthor(uname, ucolor);
}

quint32 WhiteboardCanvas::userColorForId(qint64 id) {
    // The magnitude first, so negative ids share the table (and the lowest id cannot overflow).
    const quint64 magnitude = id < 0 ? quint64(0) - quint64(id) : quint64(id);
    // Ids 3, -3 and 11 all land on entry 3, 0xFFFB8C00.
    return kAuthorColors[magnitude % kAuthorColors.size()];
}

void WhiteboardCanvas::onPressed(QPointF position) { model_.press(position); }

void WhiteboardCanvas::onMoved(QPointF position) {
    // One move can yield several points or none; each one is drawn and sent in the order recorded.
    for (const WhiteboardStrokeModel::Recorded& recorded : model_.move(position)) {
        surface_->drawAdded(recorded.at);
        channel_->send(recorded.point);
    }
}

// The local board is cleared here directly, since the channel drops messages that carry the user's
// own id. Without a connected room the board still clears and the packet is dropped.
void WhiteboardCanvas::clearBoard() {
    model_.clear();
    surface_->rebuild();
    WhiteboardClear clear;
    clear.uname = uname_;
    clear.ts = clock_();
    channel_->send(clear);
}

void WhiteboardCanvas::onRemotePoint(const WhiteboardPoint& point) {
    // The model may decline a point, and then nothing is drawn.
    if (const auto added = model_.addRemote(point)) surface_->drawAdded(*added);
}

// Sends nothing, or clients would keep answering each other's clears.
void WhiteboardCanvas::onRemoteClear() {
    model_.clear();
    surface_->rebuild();
}

void WhiteboardCanvas::showSelection() {
    toolbar_->showSelection(model_.tool(), model_.color(), model_.strokeWidth());
}

}  // namespace app
