/*
 * Shows a meeting's camera sources as a grid of tiles or as one enlarged tile, with loading, error
 * and empty pages in their place. The list comes from load and the enabled state and room version
 * from the meeting room provider. view derives the page from loading_, errorText_, sources_ and
 * spotlight_; after a change to these, render shows the page and ends in syncTiles, which makes,
 * updates or deletes the tiles. Room changes go straight to syncTiles. The coroutines may outlast
 * the panel, so they check a QPointer before they touch it again.
 */
#include "features/meeting/widgets/camera_sources/camera_grid_panel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/network/failure_message.h"
#include "engine/state/provider_container.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/services/camera_api.h"
#include "features/meeting/widgets/camera_sources/camera_tile.h"
#include "features/meeting/widgets/camera_sources/share_camera_source_dialog.h"
#include "features/meeting/widgets/room/meeting_glyphs.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kTopPaddingH = 12;
constexpr int kTopIconSize = 20;
constexpr int kTopButtonSize = 32;
constexpr int kLoadingSpinnerSize = 32;
constexpr int kTextAlpha = 178;  // white at 70 %
constexpr int kStripHeight = 36;
constexpr int kStripAlpha = 140;

// One hook for the whole process, created on first use. While it is empty, addMonitorSource opens
// the built-in dialog.
CameraGridPanel::AddSourceHook& addSourceHook() {
    static CameraGridPanel::AddSourceHook hook;
    return hook;
}

using Painter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

void paintGlyph(QPainter& p, const QRectF& r, MeetingGlyph glyph, const QColor& c) {
    paintMeetingGlyph(p, r, glyph, c);
}

void paintPlus(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(QPen(c, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap));
    const QPointF m = r.center();
    const qreal h = r.width() * 0.32;
    p.drawLine(QPointF(m.x() - h, m.y()), QPointF(m.x() + h, m.y()));
    p.drawLine(QPointF(m.x(), m.y() - h), QPointF(m.x(), m.y() + h));
}

void paintRefresh(QPainter& p, const QRectF& r, const QColor& c) {
    const qreal s = r.width();
    p.setPen(QPen(c, s * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF arc = r.adjusted(s * 0.2, s * 0.2, -s * 0.2, -s * 0.2);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one runs
    // from 60 to 360 degrees and leaves the gap at the upper right.
    p.drawArc(arc, 60 * 16, 300 * 16);
    // The arrow head sits where the arc starts, at 60 degrees: the cosine 0.5 gives the horizontal
    // offset in radii, and (1 - 0.866) / 2 = 0.067 is the distance from the top as a share of the
    // height.
    const QPointF tip(arc.center().x() + arc.width() / 2 * 0.5, arc.top() + arc.height() * 0.067);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath head;
    head.moveTo(tip + QPointF(s * 0.16, -s * 0.1));
    head.lineTo(tip + QPointF(s * 0.16, s * 0.16));
    head.lineTo(tip + QPointF(-s * 0.08, s * 0.04));
    head.closeSubpath();
    p.drawPath(head);
}

// A drawn icon, with or without a text beside it.
class IconButton : public QAbstractButton {
public:
    // An empty text makes a square button with a centred icon; otherwise the icon stands at the
    // left with the text beside it.
    IconButton(Painter icon, QColor color, int iconSize, QString text, QWidget* parent)
        : QAbstractButton(parent), icon_(std::move(icon)), color_(color), iconSize_(iconSize) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override {
        if (text().isEmpty()) return {kTopButtonSize, kTopButtonSize};
        // Icon, a gap of 4, the text and 8 on either side. paintEvent uses the same 8 and 4, so
        // the two must change together.
        return {iconSize_ + 4 + fontMetrics().horizontalAdvance(text()) + 16, kTopButtonSize};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = color_;
        // Both icon and text are drawn with this colour, so a disabled button fades as a whole.
        if (!isEnabled()) c.setAlpha(90);
        const int left = text().isEmpty() ? (width() - iconSize_) / 2 : 8;
        icon_(p, QRectF(left, (height() - iconSize_) / 2.0, iconSize_, iconSize_), c);
        if (text().isEmpty()) return;
        p.setPen(c);
        p.drawText(QRect(left + iconSize_ + 4, 0, width() - left - iconSize_ - 4, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    Painter icon_;
    QColor color_;
    int iconSize_;
};

// A glyph drawn in a fixed square.
class GlyphView : public QWidget {
public:
    GlyphView(MeetingGlyph glyph, QColor color, int size, QWidget* parent)
        : QWidget(parent), glyph_(glyph), color_(color) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Changing the fields does not repaint by itself, hence the update call.
    void set(MeetingGlyph glyph, QColor color) {
        glyph_ = glyph;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintMeetingGlyph(p, QRectF(rect()), glyph_, color_);
    }

private:
    MeetingGlyph glyph_;
    QColor color_;
};

// The white top bar with a thin grey line below.
class TopBar : public QWidget {
public:
    explicit TopBar(QWidget* parent) : QWidget(parent) { setFixedHeight(CameraGridPanel::kTopBarHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The line takes the lowest pixel row. The layout in the panel's constructor leaves a
        // bottom margin of 1 so that the buttons do not cover it.
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(CameraGridPanel::kDivider));
    }
};

// The strip above the enlarged source that leads back to the grid.
class BackStrip : public QAbstractButton {
public:
    explicit BackStrip(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("cameraBackToGrid"));
        setFixedHeight(kStripHeight);
        setCursor(Qt::PointingHandCursor);
        setText(app::tr(QStringLiteral("camera.backToGrid")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, kStripAlpha));
        paintMeetingGlyph(p, QRectF(12, (height() - 16) / 2.0, 16, 16), MeetingGlyph::grid, Qt::white);
        p.setPen(Qt::white);
        // The text starts at 36, which is the margin of 12, the icon of 16 and a gap of 8; taking
        // 48 off the width keeps 12 free on the right.
        p.drawText(QRect(36, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

QPushButton* messageButtonFor(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("cameraMessageButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2F6BFF; color: white; border: none; border-radius: 6px;"
        " padding: 6px 16px; font-size: 13px; }"));
    return button;
}

}  // namespace

// Applies to panels that already exist too, because the hook is looked up on each request. An
// empty hook brings the built-in dialog back.
void CameraGridPanel::setAddSourceHandler(AddSourceHook hook) {
    addSourceHook() = std::move(hook);
}

// Builds the pages side by side in one column, where render makes one of them visible at a time.
// The room listener is added once the widgets exist, since its callback works on them; the first
// load comes last.
CameraGridPanel::CameraGridPanel(engine::ProviderContainer& container, CameraGridPanelConfig config,
                                 QWidget* parent, ListLoader loader, MonitorSourcePool* pool)
    : QWidget(parent), container_(container), config_(std::move(config)), loader_(std::move(loader)),
      pool_(pool) {
    setObjectName(QStringLiteral("cameraGridPanel"));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);
    setAutoFillBackground(true);
    if (!loader_) {
        // The default loader captures the container and not the panel, so a request still under
        // way does not depend on the panel's lifetime. The container has to outlive it.
        engine::ProviderContainer* c = &container_;
        loader_ = [c](qint64 meetingId) -> QCoro::Task<QList<CameraPlayItem>> {
            co_return co_await c->read(cameraApiProvider).getCameraPlayList(meetingId);
        };
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new TopBar(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(kTopPaddingH, 0, kTopPaddingH / 2, 1);
    row->setSpacing(6);
    row->addWidget(new GlyphView(MeetingGlyph::camera, QColor::fromRgba(kAccent), kTopIconSize, top));
    auto* title = new PlainLabel(app::tr(QStringLiteral("camera.panelTitle")), top);
    title->setObjectName(QStringLiteral("cameraPanelTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(kTitleSize);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #1F2937;"));
    // The title's own width is ignored, so in a narrow panel it gives way and the buttons keep
    // their room.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    auto* add = new IconButton(paintPlus, QColor::fromRgba(kAccent), 16,
                               app::tr(QStringLiteral("camera.addSource")), top);
    add->setObjectName(QStringLiteral("cameraAddSource"));
    connect(add, &QAbstractButton::clicked, this, [this] { addMonitorSource(); });
    row->addWidget(add);
    refresh_ = new IconButton(paintRefresh, QColor(0x4B, 0x55, 0x63), 18, {}, top);
    refresh_->setObjectName(QStringLiteral("cameraRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { load(); });
    row->addWidget(refresh_);
    close_ = new CloseButton(16, top);
    close_->setObjectName(QStringLiteral("cameraPanelClose"));
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (config_.onClose) config_.onClose();
    });
    row->addWidget(close_);
    column->addWidget(top);

    auto* body = new QWidget(this);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    column->addWidget(body, 1);

    loadingView_ = new QWidget(body);
    {
        auto* l = new QVBoxLayout(loadingView_);
        l->addStretch();
        l->addWidget(new BusySpinner(kLoadingSpinnerSize, Qt::white, 16, 12, loadingView_), 0,
                     Qt::AlignHCenter);
        auto* text = new PlainLabel(app::tr(QStringLiteral("camera.loading")), loadingView_);
        text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178); font-size: 14px;"));
        l->addSpacing(kMessageGap);
        l->addWidget(text, 0, Qt::AlignHCenter);
        l->addStretch();
    }
    stack->addWidget(loadingView_);

    messageView_ = new QWidget(body);
    {
        auto* l = new QVBoxLayout(messageView_);
        l->setContentsMargins(kMessagePadding, kMessagePadding, kMessagePadding, kMessagePadding);
        l->setSpacing(0);
        l->addStretch();
        messageIcon_ = new GlyphView(MeetingGlyph::errorOutline, QColor::fromRgba(kAlert),
                                     kMessageIconSize, messageView_);
        l->addWidget(messageIcon_, 0, Qt::AlignHCenter);
        l->addSpacing(kMessageGap);
        messageText_ = new PlainLabel(messageView_);
        messageText_->setObjectName(QStringLiteral("cameraMessageText"));
        messageText_->setAlignment(Qt::AlignCenter);
        messageText_->setWordWrap(true);
        messageText_->setStyleSheet(
            QStringLiteral("color: rgba(255,255,255,%1); font-size: %2px;").arg(kTextAlpha).arg(kMessageTextSize));
        l->addWidget(messageText_);
        l->addSpacing(kMessageGap);
        messageButton_ = messageButtonFor(messageView_);
        // One button serves both message pages: it retries after an error and adds a source when
        // the list is empty. The test must agree with the labels set in render.
        connect(messageButton_, &QAbstractButton::clicked, this, [this] {
            if (errorText_) load();
            else addMonitorSource();
        });
        l->addWidget(messageButton_, 0, Qt::AlignHCenter);
        l->addStretch();
    }
    stack->addWidget(messageView_);

    gridScroll_ = new QScrollArea(body);
    gridScroll_->setObjectName(QStringLiteral("cameraGrid"));
    gridScroll_->setFrameShape(QFrame::NoFrame);
    gridScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridScroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    gridContent_ = new QWidget;
    gridContent_->setStyleSheet(QStringLiteral("background: transparent;"));
    // The scroll area takes ownership of the content. It is not set to resize it, so layoutGrid
    // has to give the content its size.
    gridScroll_->setWidget(gridContent_);
    gridScroll_->viewport()->setAutoFillBackground(false);
    // The viewport is watched instead of the panel, because its width also changes when the
    // vertical scroll bar comes or goes.
    gridScroll_->viewport()->installEventFilter(this);
    stack->addWidget(gridScroll_);

    spotlightView_ = new QWidget(body);
    {
        auto* l = new QVBoxLayout(spotlightView_);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto* back = new BackStrip(spotlightView_);
        connect(back, &QAbstractButton::clicked, this, [this] {
            // Queued, because the switch hides the page this strip belongs to, which should not
            // happen inside the strip's own click.
            QMetaObject::invokeMethod(this, [this] { setSpotlight(std::nullopt); }, Qt::QueuedConnection);
        });
        l->addWidget(back);
    }
    stack->addWidget(spotlightView_);

    snack_ = new ChatSnackBar(this);

    // A room change does not alter the page, so updating the tiles is enough and render is not
    // needed.
    watch_ = container_.listen(meetingRoomProvider(config_.params),
                               [this](const MeetingRoomState&, const MeetingRoomState&) { syncTiles(); });
    render();
    load();
}

CameraGridPanel::~CameraGridPanel() {
    // The tiles hand back what they hold before the room may go with the watch; nothing syncs
    // any more meanwhile.
    watch_.cancel();
    QList<CameraTile*> gone = gridTiles_.values();
    // The members are emptied before the deletion, so nothing that runs meanwhile can find a tile
    // that is being destroyed.
    gridTiles_.clear();
    if (spotlightTile_) gone.append(spotlightTile_);
    spotlightTile_ = nullptr;
    qDeleteAll(gone);
}

// One source fills the width, two to four share 2 columns, and five or more get 3.
int CameraGridPanel::columnsFor(int sources) {
    if (sources <= 1) return 1;
    if (sources <= 4) return 2;
    return 3;
}

// The order of the tests sets the priority: a reload hides an earlier error, and an error hides a
// list that is still stored. The spotlight counts only while there are sources.
CameraGridPanel::View CameraGridPanel::view() const {
    if (loading_) return View::loading;
    if (errorText_) return View::error;
    if (sources_.isEmpty()) return View::empty;
    return spotlight_ ? View::spotlight : View::grid;
}

std::optional<qint64> CameraGridPanel::spotlight() const {
    if (!spotlight_) return std::nullopt;
    return spotlight_->channelId;
}

// Returns the tiles of the current page, grid tiles in the order of sources_. The loading, error
// and empty pages give an empty list.
QList<CameraTile*> CameraGridPanel::tiles() const {
    if (view() == View::spotlight) return spotlightTile_ ? QList<CameraTile*>{spotlightTile_} : QList<CameraTile*>{};
    if (view() != View::grid) return {};
    QList<CameraTile*> out;
    for (const CameraPlayItem& item : sources_)
        if (CameraTile* t = gridTiles_.value(item.channelId)) out.append(t);
    return out;
}

CameraTile* CameraGridPanel::tile(qint64 channelId) const {
    for (CameraTile* t : tiles())
        if (t->config().item.channelId == channelId) return t;
    return nullptr;
}

// Fetches the list again and redraws before and after. The loading page has no tiles, so the first
// render deletes the present ones and they are made anew when the list arrives.
QCoro::Task<void> CameraGridPanel::load() {
    QPointer<CameraGridPanel> self(this);
    loading_ = true;
    errorText_.reset();
    render();
    const qint64 meetingId = config_.meetingId;
    // The coroutine keeps its own copy, because the loader may be a lambda whose captures must
    // stay alive while it is suspended, even if the panel goes.
    ListLoader loader = loader_;
    try {
        QList<CameraPlayItem> list = co_await loader(meetingId);
        // The panel may have been closed during the wait, so this comes before any member is used.
        // The catch block needs the same check.
        if (!self) co_return;
        sources_ = std::move(list);
        loading_ = false;
        if (spotlight_) {
            const qint64 id = spotlight_->channelId;
            const auto it = std::find_if(sources_.begin(), sources_.end(),
                                         [id](const CameraPlayItem& c) { return c.channelId == id; });
            // The enlarged source takes its new data from the list; if it is no longer listed, the
            // panel falls back to the grid.
            if (it == sources_.end()) spotlight_.reset();
            else spotlight_ = *it;
        }
    } catch (...) {
        if (!self) co_return;
        // sources_ keeps the previous list, but view reports the error first, so the message is
        // shown until the next load.
        errorText_ = FailureMessage::shown(std::current_exception(),
                                           QStringLiteral("[Meeting] camera sources"));
        loading_ = false;
    }
    render();
}

QCoro::Task<void> CameraGridPanel::addMonitorSource() {
    QPointer<CameraGridPanel> self(this);
    // The callback can be called long after the panel has closed; it then does nothing.
    auto reload = [self] {
        if (self) self->load();
    };
    // A copy is taken, so replacing the hook while this call is suspended does not destroy the
    // function being run.
    if (const AddSourceHook hook = addSourceHook()) {
        co_await hook(this, config_.meetingId, config_.meetingTitle, std::move(reload));
        co_return;
    }
    co_await ShareCameraSourceDialog::showForMeeting(this, container_, config_.meetingId,
                                                     config_.meetingTitle, std::move(reload));
}

// isActive is the state before the click: true switches the source off, false switches it on. The
// item is taken by value because the tile it came from may be deleted while the change runs. A
// failure is shown in the snack bar if the panel still exists.
QCoro::Task<void> CameraGridPanel::toggleCamera(CameraPlayItem item, bool isActive) {
    QPointer<CameraGridPanel> self(this);
    engine::ProviderContainer& container = container_;
    const MeetingRoomParams key = config_.params;
    // Held while the change runs, so the room cannot go away under it.
    engine::Subscription keep = container.listen(
        meetingRoomProvider(key), [](const MeetingRoomState&, const MeetingRoomState&) {});
    try {
        MeetingRoomNotifier& room = container.read(meetingRoomProvider(key));
        if (isActive)
            co_await room.disableMonitor(item.channelId);
        else
            co_await room.enableMonitor(item);
    } catch (...) {
        const QString reason = FailureMessage::shown(
            std::current_exception(), QStringLiteral("[Meeting] camera source switch"));
        if (!self) co_return;
        self->snack_->showText(app::tr(QStringLiteral("camera.startFailed"), {reason}), kAlert,
                               kSnackMs);
    }
}

// A source opens the enlarged view and an empty value returns to the grid. render deletes the
// tiles of the page that is left, so a tile's click handler must queue this call.
void CameraGridPanel::setSpotlight(std::optional<CameraPlayItem> item) {
    spotlight_ = std::move(item);
    render();
}

// Channel ids of the cameras that the room state lists as active. It is read afresh on each call,
// so it reflects the state at that moment.
QList<qint64> CameraGridPanel::enabledSet() const {
    QList<qint64> ids;
    for (const CameraPlayItem& c : container_.readState(meetingRoomProvider(config_.params)).activeCameras)
        ids.append(c.channelId);
    return ids;
}

int CameraGridPanel::roomVersion() const {
    return container_.readState(meetingRoomProvider(config_.params)).roomVersion;
}

// Creates a tile for the grid or the enlarged page, with the matching parent and a name such as
// cam-7 or spot-7. The caller stores the tile and shows it.
CameraTile* CameraGridPanel::makeTile(const CameraPlayItem& item, bool spotlight) {
    const bool active = enabledSet().contains(item.channelId);
    CameraTileConfig cfg{
        .item = item,
        .spotlight = spotlight,
        .onTap = {},
        .myUserId = config_.myUserId,
        .room = config_.room,
        .roomVersion = roomVersion(),
        .isActive = active,
        .onToggle = [this, item, active] { toggleCamera(item, active); },
    };
    // Later: the enlarged view replaces the tapped tile, which must not go during its own click.
    if (!spotlight)
        cfg.onTap = [this, item] {
            // The panel is the context of the queued call, so Qt drops the call if the panel is
            // destroyed first. The item travels as a copy and does not depend on the tile.
            QMetaObject::invokeMethod(this, [this, item] { setSpotlight(item); }, Qt::QueuedConnection);
        };
    auto* t = new CameraTile(std::move(cfg), spotlight ? spotlightView_ : gridContent_, pool_);
    t->setObjectName(QStringLiteral("%1%2").arg(spotlight ? "spot-" : "cam-").arg(item.channelId));
    return t;
}

// Follows the list and the room: tiles of sources that left go (and let go of what they held),
// new ones are made, and every tile gets the current enabled set and room version.
void CameraGridPanel::syncTiles() {
    // Taking or letting go of a track changes the room, which calls back in here: that turn runs
    // once this one is done.
    if (syncing_) {
        // Several calls during one pass leave a single mark, so together they cost one more pass.
        resyncPending_ = true;
        return;
    }
    syncing_ = true;
    do {
        // Cleared before the pass: clearing it afterwards would lose a request made while the pass
        // runs.
        resyncPending_ = false;
        syncTilesOnce();
    } while (resyncPending_);
    syncing_ = false;
}

// One pass in a fixed order: delete what no longer belongs, read the room, then update or make the
// tiles of the current page. On a page without tiles it just deletes.
void CameraGridPanel::syncTilesOnce() {
    const bool showGrid = view() == View::grid;
    const bool showSpot = view() == View::spotlight;
    QList<qint64> listed;
    for (const CameraPlayItem& item : sources_) listed.append(item.channelId);
    QList<CameraTile*> gone;
    for (auto it = gridTiles_.begin(); it != gridTiles_.end();) {
        if (!showGrid || !listed.contains(it.key())) {
            // Tiles leave the table first and are deleted after the loop, so a callback from a
            // deletion neither disturbs this iteration nor finds a dying tile.
            gone.append(it.value());
            it = gridTiles_.erase(it);
        } else {
            ++it;
        }
    }
    // spotlight_ is read only when the enlarged page is shown, which guarantees that it has a
    // value. A tile for another channel is replaced, not reused.
    if (spotlightTile_ && (!showSpot || spotlightTile_->config().item.channelId != spotlight_->channelId)) {
        gone.append(spotlightTile_);
        spotlightTile_ = nullptr;
    }
    qDeleteAll(gone);
    // Read after the deletions, because tiles that let go of their tracks can change the room.
    const QList<qint64> enabled = enabledSet();
    const int version = roomVersion();
    auto refresh = [&](CameraTile* t, const CameraPlayItem& item) {
        // Starts from the tile's present settings, so fields not set below, such as room and
        // onTap, keep their values.
        CameraTileConfig cfg = t->config();
        const bool active = enabled.contains(item.channelId);
        cfg.item = item;
        cfg.roomVersion = version;
        cfg.isActive = active;
        // The callback holds the enabled state as a copy, so it is rebuilt each time. With a stale
        // copy, a click on a source that has since been switched on would try to enable it again.
        cfg.onToggle = [this, item, active] { toggleCamera(item, active); };
        t->setConfig(std::move(cfg));
    };
    if (showGrid) {
        for (const CameraPlayItem& item : sources_) {
            // Tiles are keyed by channel, so one that is still listed stays in place and its video
            // need not start over.
            if (CameraTile* t = gridTiles_.value(item.channelId)) {
                refresh(t, item);
            } else {
                CameraTile* made = makeTile(item, false);
                gridTiles_.insert(item.channelId, made);
                // A child added to a parent that is already visible stays hidden until it is
                // shown.
                made->show();
            }
        }
        layoutGrid();
    }
    if (showSpot) {
        if (spotlightTile_) {
            refresh(spotlightTile_, *spotlight_);
        } else {
            spotlightTile_ = makeTile(*spotlight_, true);
            // The cast holds because the constructor gives this page a QVBoxLayout. The stretch
            // lets the tile fill the space below the strip.
            static_cast<QVBoxLayout*>(spotlightView_->layout())->addWidget(spotlightTile_, 1);
            spotlightTile_->show();
        }
    }
}

// Places the tiles by hand in rows of equal cells, in list order, and sizes the content so that
// the scroll area knows its height. It creates nothing and can run on every resize.
void CameraGridPanel::layoutGrid() {
    const int count = int(sources_.size());
    const int columns = columnsFor(count);
    // Rounds up: 5 sources in 3 columns give (5 + 2) / 3 = 2 rows.
    const int rows = (count + columns - 1) / columns;
    const int width = gridScroll_->viewport()->width();
    // The margins and gaps are taken off before dividing. A very narrow viewport would give zero
    // or less, so the width is kept at 1 or more.
    const int tileWidth = qMax(1, (width - 2 * kGridMargin - (columns - 1) * kTileGap) / columns);
    // Keeps 16:9 in whole pixels: a width of 320 gives a height of 180.
    const int tileHeight = tileWidth * 9 / 16;
    gridContent_->resize(width, 2 * kGridMargin + rows * tileHeight + qMax(0, rows - 1) * kTileGap);
    for (int i = 0; i < count; ++i) {
        CameraTile* t = gridTiles_.value(sources_[i].channelId);
        // A resize can arrive before syncTilesOnce has made the tile; its cell then stays empty
        // until the next layout.
        if (!t) continue;
        // In 3 columns, index 4 lands in column 4 % 3 = 1 and row 4 / 3 = 1, counted from zero.
        t->setGeometry(kGridMargin + (i % columns) * (tileWidth + kTileGap),
                       kGridMargin + (i / columns) * (tileHeight + kTileGap), tileWidth, tileHeight);
    }
}

// Makes the widgets match view and must run after a change to the fields that view reads. The
// tiles come last, because syncTiles creates them for the page that has just been made visible.
void CameraGridPanel::render() {
    const View v = view();
    // Refresh is blocked during a load, so clicks on it cannot start a second request alongside
    // the first.
    refresh_->setEnabled(!loading_);
    loadingView_->setVisible(v == View::loading);
    messageView_->setVisible(v == View::error || v == View::empty);
    gridScroll_->setVisible(v == View::grid);
    spotlightView_->setVisible(v == View::spotlight);
    // GlyphView is local to this file; the cast holds because the constructor stores one in
    // messageIcon_.
    auto* icon = static_cast<GlyphView*>(messageIcon_);
    if (v == View::error) {
        icon->set(MeetingGlyph::errorOutline, QColor::fromRgba(kAlert));
        // view returns error only when errorText_ is set, so it can be read here without a test.
        messageText_->setText(*errorText_);
        messageButton_->setText(app::tr(QStringLiteral("common.retry")));
    } else if (v == View::empty) {
        icon->set(MeetingGlyph::cameraOff, QColor::fromRgba(kGrey));
        messageText_->setText(app::tr(QStringLiteral("camera.empty")));
        messageButton_->setText(app::tr(QStringLiteral("camera.addSource")));
    }
    syncTiles();
}

// Lays the grid out again when the viewport changes size. The event is passed on, so the viewport
// still handles it as usual.
bool CameraGridPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == gridScroll_->viewport() && event->type() == QEvent::Resize &&
        view() == View::grid)
        layoutGrid();
    return QWidget::eventFilter(watched, event);
}

void CameraGridPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The snack bar belongs to no layout, so it has to be placed again whenever the panel changes
    // size.
    snack_->place();
}

}  // namespace app
