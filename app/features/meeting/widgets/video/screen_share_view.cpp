/*
 * Shows a remote screen share large, or a notice when there is none to show, above a strip of
 * tiles. build() makes the widget tree once; afterwards setState() looks up the share, fills the
 * main area and the strip, and places everything by hand in layoutView(). finding_ carries the
 * search result to the main area and to openFullscreen(), so both use the same track and label.
 * Tiles come from the shared RoomTiles and are held here only through guarded pointers.
 */
#include "features/meeting/widgets/video/screen_share_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "engine/media/video_track.h"
#include "engine/media/video_view.h"
#include "features/meeting/widgets/video/room_layout_rules.h"
#include "features/meeting/widgets/video/room_tiles.h"
#include "features/meeting/widgets/video/screen_share_fullscreen_page.h"
#include "features/meeting/widgets/video/share_glyphs.h"
#include "features/meeting/widgets/video/share_zoom.h"
#include "features/meeting/widgets/video/video_tile.h"
#include "features/meeting/widgets/video/sharer_label.h"
#include "features/meeting/widgets/video/zoom_pan_view.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

const QColor kMainBackground(0x1E, 0x29, 0x3B);  // dark slate
const QColor kStripBackground(0, 0, 0, 222);     // black at 87 %
const QColor kDimmed(255, 255, 255, 150);
constexpr int kNoticeIconSize = 64;
constexpr int kFullscreenButton = 36;
constexpr int kFullscreenIcon = 20;
constexpr int kSharerIcon = 14;

QLabel* textLabel(QWidget* parent, int pixelSize, QFont::Weight weight, const QColor& color) {
    auto* label = new PlainLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The strip's row: black at 87 % behind the tiles.
class StripRow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kStripBackground); }
};

}  // namespace

ScreenShareView::ScreenShareView(RoomTiles& tiles, QWidget* parent)
    : QWidget(parent), tiles_(&tiles) {
    build();
}

void ScreenShareView::build() {
    setObjectName(QStringLiteral("ScreenShareView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    main_ = new QWidget(this);
    main_->setObjectName(QStringLiteral("ScreenShareMain"));
    main_->setAutoFillBackground(true);
    QPalette mainPal = main_->palette();
    mainPal.setColor(QPalette::Window, kMainBackground);
    main_->setPalette(mainPal);

    video_ = new engine::media::VideoView();
    video_->setFit(engine::media::VideoView::Fit::Contain);
    video_->setBackground(kMainBackground);
    video_->setMirror(engine::media::VideoView::Mirror::Plain);
    zoom_ = new ZoomPanView(video_, share_zoom::kViewMinScale, share_zoom::kViewMaxScale,
                            ZoomPanView::Margin::None, main_);
    // From the first setState() on, rebuildMain() shows either the zoom view or the notice, never
    // both; they fill the same rectangle.
    zoom_->hide();

    notice_ = new QWidget(main_);
    auto* noticeLayout = new QVBoxLayout(notice_);
    noticeLayout->setContentsMargins(16, 0, 16, 0);
    noticeLayout->setSpacing(12);
    noticeIcon_ = new PlainLabel(notice_);
    noticeIcon_->setAlignment(Qt::AlignCenter);
    noticeTitle_ = textLabel(notice_, 18, QFont::DemiBold, Qt::white);
    noticeHint_ = textLabel(notice_, 13, QFont::Normal, kDimmed);
    noticeHint_->setWordWrap(true);
    noticeLayout->addStretch();
    noticeLayout->addWidget(noticeIcon_);
    noticeLayout->addWidget(noticeTitle_);
    noticeLayout->addWidget(noticeHint_);
    noticeLayout->addStretch();

    fullscreen_ = new QToolButton(main_);
    fullscreen_->setObjectName(QStringLiteral("ScreenShareFullscreenButton"));
    fullscreen_->setFixedSize(kFullscreenButton, kFullscreenButton);
    fullscreen_->setIcon(shareGlyphIcon(ShareGlyph::fullscreen, Qt::white, kFullscreenIcon));
    fullscreen_->setIconSize(QSize(kFullscreenIcon, kFullscreenIcon));
    fullscreen_->setCursor(Qt::PointingHandCursor);
    fullscreen_->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(0,0,0,128); border: none; border-radius: 8px; }"
        "QToolButton:hover { background: rgba(0,0,0,170); }"));
    connect(fullscreen_, &QToolButton::clicked, this, &ScreenShareView::openFullscreen);

    sharer_ = new SharerLabel(main_);

    strip_ = new QScrollArea(this);
    strip_->setObjectName(QStringLiteral("ScreenShareStrip"));
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // layoutView() sizes the row itself, which lets it grow wider than the viewport and scroll
    // sideways.
    strip_->setWidgetResizable(false);
    // The application's style sheet paints scroll areas light: this one is painted here.
    strip_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    strip_->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // and deletes it.
    stripRow_ = new StripRow();
    strip_->setWidget(stripRow_);
    strip_->hide();
}

ScreenShareView::~ScreenShareView() = default;

// isHidden() tells the strip's own setting, so the answer holds even while the view or its window
// is not on screen. isVisible() would be false then, and layoutView() would leave no room for the
// strip.
bool ScreenShareView::stripVisible() const { return !strip_->isHidden(); }

QList<QWidget*> ScreenShareView::stripEntries() const {
    QList<QWidget*> live;
    // The tile set may delete a tile between two passes; its guarded pointer then reads null and
    // is skipped, so the list can be shorter than entries_.
    for (const QPointer<QWidget>& entry : entries_)
        if (entry) live.append(entry.data());
    return live;
}

QWidget* ScreenShareView::fullscreenButton() const { return fullscreen_; }

QString ScreenShareView::sharerText() const { return sharer_->isHidden() ? QString() : sharer_->text(); }

QString ScreenShareView::noticeText() const {
    return notice_->isHidden() ? QString() : noticeTitle_->text();
}

void ScreenShareView::setState(const MeetingRoomState& state, bool wide) {
    // The order matters: rebuildMain() reads finding_, rebuildStrip() settles whether the strip is
    // shown, and layoutView() needs that and wide_ to divide the height.
    wide_ = wide;
    finding_ = screen_share_rules::findScreenShare(state);
    rebuildMain();
    rebuildStrip(state);
    layoutView();
}

void ScreenShareView::rebuildMain() {
    const bool showTrack = finding_.track != nullptr && !finding_.localSharing;
    if (showTrack) {
        // Rebuilds with an unchanged track skip this, so the viewer's zoom and pan survive them.
        if (video_->track() != finding_.track) {
            video_->setTrack(finding_.track);
            zoom_->setTransform({});  // a new share starts whole
        }
    } else if (video_->track()) {
        // Lets go of the ended share; if the same track comes back later, it counts as new and
        // starts whole.
        video_->setTrack(nullptr);
    }
    zoom_->setVisible(showTrack);
    fullscreen_->setVisible(showTrack);
    notice_->setVisible(!showTrack);
    if (!showTrack) {
        if (finding_.localSharing) {
            noticeIcon_->setPixmap(
                shareGlyphPixmap(ShareGlyph::presentToAll, Qt::white, kNoticeIconSize));
            noticeTitle_->setText(app::tr(QStringLiteral("meeting.youAreSharing")));
            noticeHint_->setText(app::tr(QStringLiteral("meeting.sharingHint")));
            noticeHint_->show();
            // The title label serves both notices, so each branch sets its colour; without this it
            // would stay dimmed after the waiting notice.
            QPalette pal = noticeTitle_->palette();
            pal.setColor(QPalette::WindowText, Qt::white);
            noticeTitle_->setPalette(pal);
        } else {
            noticeIcon_->setPixmap(
                shareGlyphPixmap(ShareGlyph::screenShare, kDimmed, kNoticeIconSize));
            noticeTitle_->setText(app::tr(QStringLiteral("meeting.receivingShare")));
            noticeHint_->hide();
            QPalette pal = noticeTitle_->palette();
            pal.setColor(QPalette::WindowText, kDimmed);
            noticeTitle_->setPalette(pal);
        }
    }
    if (finding_.sharerLabel) {
        sharer_->setSharer(*finding_.sharerLabel);
        sharer_->show();
    } else {
        sharer_->hide();
    }
}

void ScreenShareView::rebuildStrip(const MeetingRoomState& state) {
    // The tiles belong to the tile set; one left out of this pass goes with it.
    entries_.clear();
    const bool shown = screen_share_rules::stripShown(state);
    strip_->setVisible(shown);
    if (!shown) return;
    const QList<ParticipantModel> ordered = RoomLayoutRules::orderedParticipants(state);
    for (const ParticipantModel& participant :
         screen_share_rules::stripParticipants(ordered, state.myUserId))
        entries_.append(static_cast<QWidget*>(
            tiles_->participantThumb(state, participant, stripRow_, true)));
    // Camera tiles come on top of the participant limit, so a long list makes the row outgrow the
    // viewport and scroll.
    for (const CameraPlayItem& source : RoomLayoutRules::thumbCameras(state))
        entries_.append(tiles_->monitorThumbTile(state, source, stripRow_, true));
}

// Reuses the wide_ of the last setState(); a resize alone never switches between the wide and
// narrow sizes.
void ScreenShareView::resizeEvent(QResizeEvent*) { layoutView(); }

void ScreenShareView::layoutView() {
    const int bottomClear = wide_ ? kBottomClearWide : kBottomClearNarrow;
    const int stripHeight = stripVisible() ? (wide_ ? kStripHeightWide : kStripHeightNarrow) : 0;
    // A wide view 800 high with the strip gives 800 - 112 - 96 = 592 for the main area, with the
    // strip from 592 to 688 and the rest left clear. The lower bound of 0 keeps a very short view
    // from yielding a negative height.
    const int mainHeight = std::max(0, height() - bottomClear - stripHeight);
    main_->setGeometry(0, 0, width(), mainHeight);
    zoom_->setGeometry(main_->rect());
    notice_->setGeometry(main_->rect());
    fullscreen_->move(main_->width() - kPlateInset - fullscreen_->width(), kPlateInset);
    // No layout manages the plate, so it has to take its size from its text here.
    sharer_->adjustSize();
    sharer_->move(kPlateInset, kPlateInset);
    // The zoom view and the notice cover the whole main area, so the button and the plate are
    // raised above them to stay in sight.
    fullscreen_->raise();
    sharer_->raise();

    if (stripVisible()) {
        strip_->setGeometry(0, mainHeight, width(), stripHeight);
        const int entryWidth = wide_ ? kEntryWidthWide : kEntryWidthNarrow;
        const int entryHeight = wide_ ? kEntryHeightWide : kEntryHeightNarrow;
        int x = kStripInset;
        for (QWidget* entry : stripEntries()) {
            entry->setGeometry(x, kStripTop, entryWidth, entryHeight);
            x += entryWidth + kStripGap;
        }
        // Three wide entries sit at 10, 96 and 182 and leave x at 268; taking back the last gap
        // and adding the inset gives 272.
        const int rowWidth = entries_.isEmpty() ? 0 : x - kStripGap + kStripInset;
        // At least the viewport's width, so that the dark row reaches both edges behind a few
        // tiles.
        stripRow_->resize(std::max(rowWidth, strip_->viewport()->width()), stripHeight);
    }
}

void ScreenShareView::openFullscreen() {
    if (!finding_.track) return;
    // Goes out on both paths below, before the page is made, so a listener that opened a page too
    // would produce a second one.
    emit fullscreenRequested(finding_.track, finding_.sharerLabel);
    if (router_) {
        ScreenShareFullscreenPage::open(*router_, finding_.track, finding_.sharerLabel);
        return;
    }
    // No navigator here: the page covers the screen as a window of its own.
    auto* page = new ScreenShareFullscreenPage(finding_.track, finding_.sharerLabel);
    // The page has no parent to delete it, so it deletes itself when closed; its close button and
    // Escape reach close() through the signal.
    page->setAttribute(Qt::WA_DeleteOnClose);
    connect(page, &ScreenShareFullscreenPage::closeRequested, page, &QWidget::close);
    page->showFullScreen();
}

}  // namespace app
