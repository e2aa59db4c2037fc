/*
 * Shows a chat as one scrolling list in which a row's height starts as an estimate and is measured
 * when the row comes near the viewport or is scrolled to. Changes of messages, labels or width end
 * in refreshLayout, which measures the rows around the scroll offset, keeps the visible ones in
 * place and follows the end while stickToBottom_ is set. messages_, rows_ and indexById_ share one
 * index, and tops_ holds the running sum of the row heights that painting and hit testing rely on.
 * Mouse taps and the tap key meet in activate, which emits a signal or opens a viewer.
 */
#include "features/im/widgets/message_list_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/storage/server_config.h"
#include "core/theme/app_theme.h"
#include "features/im/widgets/bubble_file_opener.h"
#include "features/im/widgets/bubble_glyphs.h"
#include "features/im/widgets/bubble_images.h"
#include "shared/widgets/image_cache.h"
#include "shared/widgets/image_viewer_page.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/video_player_page.h"

namespace app {

namespace {

// Measuring can shrink rows and bring unmeasured ones into the window, so refreshLayout repeats
// its work, but at most this many times per call.
constexpr int kLayoutPasses = 4;
constexpr int kEstimatedCharWidth = 8;
constexpr int kEstimatedLineHeight = 21;
constexpr int kNoticeBottomMargin = 16;
constexpr QRgb kNoticeColor = 0xE6323232;
constexpr QRgb kNoticeErrorColor = 0xFFF56C6C;

// Decides, through sameInputs, whether rebuildRows may carry an old layout over to the new row. A
// message field that changes how a row looks must be compared here, or the row keeps its stale
// layout. For atUsers only empty against not empty counts, so swapping one mentioned user for
// another still compares equal.
bool sameRecord(const MessageModel& a, const MessageModel& b) {
    return a.id == b.id && a.type == b.type && a.senderId == b.senderId &&
           a.senderName == b.senderName && a.senderAvatar == b.senderAvatar &&
           a.content == b.content && a.fileUrl == b.fileUrl && a.fileName == b.fileName &&
           a.fileSize == b.fileSize && a.thumbnailUrl == b.thumbnailUrl &&
           a.replyToId == b.replyToId && a.replySenderName == b.replySenderName &&
           a.replyContent == b.replyContent && a.replyMsgType == b.replyMsgType &&
           a.atUsers.isEmpty() == b.atUsers.isEmpty() && a.revokedAt == b.revokedAt &&
           a.createdAt == b.createdAt && a.isPending == b.isPending &&
           a.sendFailed == b.sendFailed;
}

// Covers the fields of Inputs one by one, so a field added there needs a line here too, or a
// change of it alone would not lay the row out again.
bool sameInputs(const MessageBubble::Inputs& a, const MessageBubble::Inputs& b) {
    return sameRecord(a.message, b.message) && a.isMine == b.isMine &&
           a.readLabel == b.readLabel && a.replySenderName == b.replySenderName &&
           a.replyContent == b.replyContent && a.canRetry == b.canRetry &&
           a.canReadTap == b.canReadTap && a.canCallTap == b.canCallTap &&
           a.canInviteTap == b.canInviteTap && a.canQuoteTap == b.canQuoteTap;
}

}  // namespace

MessageListView::MessageListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(kWheelStep);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    clock_.start();

    images_ = new BubbleImages(ImageCache::instance(), this);
    connect(images_, &BubbleImages::changed, this, &MessageListView::onImageChanged);
    fileOpener_ = new BubbleFileOpener(this);
    connect(fileOpener_, &BubbleFileOpener::noticeRequested, this, &MessageListView::showNotice);
    connect(fileOpener_, &BubbleFileOpener::noticeHidden, this, &MessageListView::hideNotice);

    // Single shot on purpose: paintEvent starts it again only when a spinner was drawn, so the
    // repainting stops by itself once no spinner is in view.
    spinnerTimer_.setSingleShot(true);
    spinnerTimer_.setInterval(kSpinnerFrameMs);
    connect(&spinnerTimer_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));

    longPressTimer_.setSingleShot(true);
    longPressTimer_.setInterval(kLongPressMs);
    // The press position is kept in viewport coordinates, so the row and its layout are looked up
    // again when the timer fires. The row may have been replaced or have lost its layout by then,
    // and both cases end quietly.
    connect(&longPressTimer_, &QTimer::timeout, this, [this] {
        if (pressRow_ < 0 || pressRow_ >= rows_.size()) return;
        const Row& row = rows_[pressRow_];
        if (!row.layout) return;
        // Viewport to row coordinates: a press at y 120 with the list scrolled by 1000 is at
        // content y 1120, and in a row whose top is 1100 that is y 20.
        const QPoint local(pressPos_.x(), pressPos_.y() + scrollOffset() - rowTop(pressRow_));
        if (!row.layout->bubble.contains(local) ||
            row.layout->kind != MessageBubble::RowKind::bubble) {
            return;
        }
        // Makes mouseReleaseEvent drop the release that follows, so one press never counts as both
        // a long press and a tap.
        longPressFired_ = true;
        emit longPressed(row.inputs.message.id, pressGlobal_);
    });

    noticeTimer_.setSingleShot(true);
    connect(&noticeTimer_, &QTimer::timeout, this, &MessageListView::hideNotice);

    // Runs for every change of the scroll value. internalScroll_ tells the view's own moves from
    // the user's: only the latter may end the following of the bottom and start a new layout,
    // while the repaint and the scrolled signal happen for both.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!internalScroll_) {
            if (value < maxScrollExtent()) stickToBottom_ = false;
            refreshLayout();
        }
        viewport()->update();
        emit scrolled();
    });
}

MessageListView::~MessageListView() = default;

// --- Inputs ---------------------------------------------------------------------------------

void MessageListView::setMessages(const QList<MessageModel>& messages, bool loadingMore) {
    messages_ = messages;
    loadingMore_ = loadingMore;
    rebuildRows();
}

// Adds rows at the end without comparing the existing ones, unlike rebuildRows. The new rows begin
// with estimated heights; refreshLayout then measures those near the viewport and, if
// stickToBottom_ is set, scrolls to the new end.
void MessageListView::appendMessages(const QList<MessageModel>& added) {
    if (added.isEmpty()) return;
    const qsizetype first = messages_.size();
    messages_.append(added);
    // Every id first: a new message may quote one that came with it.
    for (qsizetype i = first; i < messages_.size(); ++i) indexById_.insert(messages_[i].id, int(i));
    rows_.reserve(messages_.size());
    for (qsizetype i = first; i < messages_.size(); ++i) {
        Row row;
        row.inputs = inputsFor(messages_[i]);
        row.height = estimateHeight(row.inputs);
        rows_.append(std::move(row));
    }
    recomputeTops();
    refreshLayout();
    viewport()->update();
}

void MessageListView::setCurrentUserId(qint64 id) {
    // The received copies this list opens are the signed-in account's alone.
    fileOpener_->files().setAccount(ServerConfig::instance().host(), id);
    // The account is handed over before this check, so a changed host reaches the file store even
    // when the user id stays the same.
    if (currentUserId_ == id) return;
    currentUserId_ = id;
    rebuildRows();
}

// Two functions can't be compared for equality, so every call asks for all labels again through
// rebuildRows.
void MessageListView::setReadLabelFunction(
    std::function<std::optional<QString>(const MessageModel&)> f) {
    readLabelFn_ = std::move(f);
    rebuildRows();
}

void MessageListView::setReadTapEnabled(bool enabled) {
    if (readTapEnabled_ == enabled) return;
    readTapEnabled_ = enabled;
    rebuildRows();
}

// Asks for every label again but drops only the layouts of rows whose label changed. When no
// height and no offset moved, just those rows are repainted instead of the whole viewport.
void MessageListView::refreshReadLabels() {
    if (!readLabelFn_) return;
    QList<std::pair<int, int>> changed;  // row, height before
    for (int i = 0; i < rows_.size(); ++i) {
        MessageBubble::Inputs& in = rows_[i].inputs;
        std::optional<QString> label = readLabelFn_(in.message);
        if (label == in.readLabel) continue;
        in.readLabel = std::move(label);
        in.canReadTap = in.readLabel.has_value() && readTapEnabled_;
        rows_[i].measured = false;  // the height stays a good estimate until it is measured
        rows_[i].layout.reset();
        changed.append({i, rows_[i].height});
    }
    if (changed.isEmpty()) return;
    const int offsetBefore = scrollOffset();
    refreshLayout();
    const int offset = scrollOffset();
    bool moved = offset != offsetBefore;
    // The list holds the heights from before the refresh, so a difference means that the rows
    // below have moved as well.
    for (const auto& [i, height] : std::as_const(changed)) moved = moved || rows_[i].height != height;
    if (moved) {
        viewport()->update();  // rows below a changed height moved
        return;
    }
    const QRect visible = viewport()->rect();
    for (const auto& [i, height] : std::as_const(changed)) {
        // Nothing moved on this path, so the earlier height is still the row's height and the
        // rectangle covers it exactly.
        const QRect row(0, rowTop(i) - offset, viewport()->width(), height);
        if (row.intersects(visible)) viewport()->update(row);
    }
}

// Collects what the bubble needs besides the message itself. It reads indexById_ and messages_ to
// find a quoted message, so both must be complete before the first call for a batch.
MessageBubble::Inputs MessageListView::inputsFor(const MessageModel& m) const {
    MessageBubble::Inputs in;
    in.message = m;
    in.isMine = m.senderId == currentUserId_;
    in.canRetry = in.isMine && m.sendFailed;
    if (readLabelFn_) in.readLabel = readLabelFn_(m);
    in.canReadTap = in.readLabel.has_value() && readTapEnabled_;
    in.canCallTap = m.type == message_type::kCallRecord;
    in.canInviteTap = m.type == message_type::kMeetingInvite;
    // The sender and text of a quote come from the quoted message as the list holds it now, so a
    // rebuild picks up changes to it. When it is not in the list, these stay empty and the quote
    // can't be tapped.
    if (m.replyToId >= 1) {
        if (auto it = indexById_.constFind(m.replyToId); it != indexById_.constEnd()) {
            const MessageModel& replied = messages_.at(*it);
            in.replySenderName = replied.senderName;
            in.replyContent = replied.displayContent();
            in.canQuoteTap = true;
        }
    }
    return in;
}

// Builds all rows anew from messages_ and matches them to the old ones by id, so rows keep their
// work even when their index changed. Equal inputs keep height and layout; changed inputs keep
// only the height, as a guess; an unknown id gets an estimate.
void MessageListView::rebuildRows() {
    QHash<qint64, int> oldIndex;
    oldIndex.reserve(rows_.size());
    for (int i = 0; i < rows_.size(); ++i) oldIndex.insert(rows_[i].inputs.message.id, i);

    indexById_.clear();
    indexById_.reserve(messages_.size());
    // Filled before any row is made, because inputsFor looks up quoted messages here and a quote
    // may point to any place in the list. If an id occurs twice, the later index wins.
    for (int i = 0; i < messages_.size(); ++i) indexById_.insert(messages_[i].id, i);

    QVector<Row> rows;
    rows.reserve(messages_.size());
    for (const MessageModel& m : messages_) {
        Row row;
        row.inputs = inputsFor(m);
        if (auto it = oldIndex.constFind(m.id); it != oldIndex.constEnd()) {
            const Row& old = rows_[*it];
            if (sameInputs(old.inputs, row.inputs)) {
                row.height = old.height;
                row.measured = old.measured;
                row.layout = old.layout;
            } else {
                row.height = old.height;  // a good estimate until it is measured again
            }
        }
        // Zero means that no old row supplied a height, since the estimates are all above zero.
        if (row.height == 0) row.height = estimateHeight(row.inputs);
        rows.append(std::move(row));
    }
    rows_ = std::move(rows);
    if (pressRow_ >= rows_.size()) pressRow_ = -1;
    recomputeTops();
    refreshLayout();
    viewport()->update();
}

// Guesses a height without any text layout, so that long histories get a scroll range cheaply;
// measure replaces it later. For an own text of 100 characters with one line break and a bubble of
// 480: 454 / 8 gives 56 characters a line, 1 + 1 + 1 gives 3 lines or 63, and with 8 for the row,
// 18 for the bubble and 19 for the status line the result is 108.
int MessageListView::estimateHeight(const MessageBubble::Inputs& in) const {
    const MessageModel& m = in.message;
    if (m.type == message_type::kSystemNotice) return 36;
    if (m.revokedAt) return 25;
    // The lower bound keeps the characters per line positive even before the window has a useful
    // width.
    const int content = qMax(40, maxBubble() - 2 * MessageBubble::kPaddingH);
    int body = kEstimatedLineHeight;
    switch (m.type) {
        case message_type::kImage:
            body = MessageBubble::kImagePlaceholderHeight;
            break;
        case message_type::kFile:
            body = m.renderAsVideo() ? 124 : 50;
            break;
        case message_type::kVideo:
            body = 124;
            break;
        case message_type::kMeetingRecording:
            body = 180;
            break;
        case message_type::kCallRecord:
            body = kEstimatedLineHeight;
            break;
        case message_type::kMeetingInvite:
            body = 140;
            break;
        default: {
            const int perLine = qMax(1, content / kEstimatedCharWidth);
            const int lines = 1 + static_cast<int>(m.content.size()) / perLine +
                              static_cast<int>(m.content.count(QLatin1Char('\n')));
            body = lines * kEstimatedLineHeight;
        }
    }
    const int quote = m.replyToId > 0 ? 30 : 0;
    const int name = in.isMine ? 0 : 17;
    return 2 * MessageBubble::kRowPaddingV + name + body + 2 * MessageBubble::kPaddingV + quote +
           MessageBubble::kStatusGap + MessageBubble::kStatusHeight;
}

// --- Geometry -------------------------------------------------------------------------------

int MessageListView::layoutWidthKey() const {
    return viewport()->width() * 100'000 + window()->width();
}

int MessageListView::maxBubble() const {
    return MessageBubble::maxBubbleWidth(window()->width());
}

// The space above the first row. It grows while older messages load, which moves all row tops down
// without touching tops_.
int MessageListView::headerHeight() const {
    return kTopContentPadding + (loadingMore_ ? kLoadingRowHeight : 0);
}

int MessageListView::contentHeight() const {
    return headerHeight() + (tops_.isEmpty() ? 0 : tops_.last()) + kBottomContentPadding;
}

// Position in content coordinates; subtract scrollOffset for the viewport. The index must be valid
// in tops_, so recomputeTops has to follow any change in the number of rows.
int MessageListView::rowTop(int index) const { return headerHeight() + tops_[index]; }

// Fills a running sum with one entry more than there are rows, the last being the total height.
// Heights of 50, 70 and 30 give 0, 50, 120 and 150.
void MessageListView::recomputeTops() {
    tops_.resize(rows_.size() + 1);
    int y = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        tops_[i] = y;
        y += rows_[i].height;
    }
    tops_[rows_.size()] = y;
}

// Binary search over the row bottoms, which is why it starts at the second entry. With tops 0, 50,
// 120, 150 a local position of 50 gives row 1, so a border belongs to the lower row. Positions
// above the rows give 0 and positions past the end give rows_.size(), which callers must clamp.
// tops_ must not be empty.
int MessageListView::firstRowBelow(int y) const {
    // The first row whose bottom is below content position |y|.
    const int local = y - headerHeight();
    const auto it = std::upper_bound(tops_.begin() + 1, tops_.end(), local);
    return static_cast<int>(it - tops_.begin()) - 1;
}

// Strict form of firstRowBelow for pointer positions: the header, the space below the last row and
// an empty list give -1 instead of the nearest row.
int MessageListView::rowAtContentY(int y) const {
    if (rows_.isEmpty() || y < headerHeight()) return -1;
    const int index = firstRowBelow(y);
    return index >= 0 && index < rows_.size() ? index : -1;
}

// Replaces a row's estimate by its real layout and height. It leaves tops_ and the scroll range
// alone, so refreshLayout and scrollToMessage update those after it.
void MessageListView::measure(int index) {
    Row& row = rows_[index];
    std::optional<QSize> imageSize;
    const MessageModel& m = row.inputs.message;
    if (m.type == message_type::kImage && !m.fileUrl.isEmpty()) {
        const QString url = ServerConfig::instance().resolveUrl(m.fileUrl);
        // Until the picture is loaded the row is laid out without its size; onImageChanged later
        // marks the row for another measurement.
        if (images_->request(url) == BubbleImages::State::Loaded) {
            imageSize = images_->image(url).size();
        }
    }
    row.layout = MessageBubble::layout(row.inputs, viewport()->width(), maxBubble(), imageSize);
    row.height = row.layout->height;
    row.measured = true;
}

// Brings layouts, heights, scroll range and offset into agreement for the rows around the
// viewport. Each pass measures the unmeasured rows of the window and corrects the offset, and the
// passes end as soon as no height has changed.
void MessageListView::refreshLayout() {
    // Moving the scroll bar in here emits scrolled, and a listener may call back into the view;
    // the guard stops a nested run from working on half-updated rows.
    if (inRefresh_) return;
    inRefresh_ = true;
    const int key = layoutWidthKey();
    // A new width makes all layouts useless, but the old heights stay as estimates, so the scroll
    // range doesn't collapse meanwhile.
    if (key != widthKey_) {
        widthKey_ = key;
        for (Row& row : rows_) {
            row.measured = false;
            row.layout.reset();
        }
    }
    const int viewH = viewport()->height();
    const int margin = static_cast<int>(viewH * kBuiltScreens);
    for (int pass = 0; pass < kLayoutPasses; ++pass) {
        // Read before measuring, because updateRange below moves the maximum and the view would
        // then no longer seem to be at its end.
        const bool atBottom = scrollOffset() >= maxScrollExtent();
        const int offset = scrollOffset();
        // The first row in view. Height changes of rows before it would push the visible text, so
        // they are added up and put back into the offset.
        const int anchor = rows_.isEmpty() ? 0 : qMax(0, firstRowBelow(offset));
        int first = rows_.isEmpty() ? 0 : qMax(0, firstRowBelow(offset - margin));
        int last = rows_.isEmpty() ? -1
                                   : qMin<int>(rows_.size() - 1, firstRowBelow(offset + viewH + margin));
        int shiftAbove = 0;
        bool changed = false;
        for (int i = first; i <= last; ++i) {
            // A row that gave its layout back is still measured but has to be laid out again; its
            // height normally comes out the same, so nothing shifts.
            if (rows_[i].measured && rows_[i].layout) continue;
            const int before = rows_[i].height;
            measure(i);
            const int delta = rows_[i].height - before;
            if (delta != 0) {
                changed = true;
                if (i < anchor) shiftAbove += delta;
            }
        }
        builtFirst_ = first;
        builtLast_ = last;
        if (!changed) break;
        recomputeTops();
        updateRange();
        // A view held at its end stays there. Otherwise, if rows above grew by 30 in total, an
        // offset of 1000 becomes 1030 and the same text stays in view.
        if (stickToBottom_ && atBottom) {
            setOffset(maxScrollExtent());
        } else if (shiftAbove != 0) {
            setOffset(offset + shiftAbove);
            // A running animation computes each position from its start value, so the start has to
            // shift too, or the next frame would undo the correction.
            animationStart_ += shiftAbove;
        }
    }
    updateRange();
    // Also needed when no height changed: appended rows enlarge the range, and this step is what
    // brings them into view.
    if (stickToBottom_) setOffset(maxScrollExtent());

    // Far rows give their layouts back; their heights stay for the scroll extent.
    const int keep = static_cast<int>(viewH * kKeptLayoutScreens);
    if (!rows_.isEmpty()) {
        const int keepFirst = qMax(0, firstRowBelow(scrollOffset() - keep));
        const int keepLast = qMin<int>(rows_.size() - 1, firstRowBelow(scrollOffset() + viewH + keep));
        for (int i = 0; i < keepFirst; ++i) rows_[i].layout.reset();
        for (int i = keepLast + 1; i < rows_.size(); ++i) rows_[i].layout.reset();
    }
    inRefresh_ = false;
}

// Fits the scroll range to the content; content shorter than the viewport gives a maximum of 0.
// Shrinking the range can make the scroll bar clamp its value, and internalScroll_ keeps that from
// being taken for a scroll by the user.
void MessageListView::updateRange() {
    const int max = qMax(0, contentHeight() - viewport()->height());
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() == max && bar->pageStep() == viewport()->height()) return;
    internalScroll_ = true;
    bar->setPageStep(viewport()->height());
    bar->setRange(0, max);
    internalScroll_ = false;
}

// Moves the list on the view's own behalf, clamped to the current range. Call updateRange first
// when heights have changed, or a position beyond the old maximum is cut off.
void MessageListView::setOffset(int offset) {
    internalScroll_ = true;
    verticalScrollBar()->setValue(qBound(0, offset, maxScrollExtent()));
    internalScroll_ = false;
}

// --- Scrolling ------------------------------------------------------------------------------

int MessageListView::scrollOffset() const { return verticalScrollBar()->value(); }

int MessageListView::maxScrollExtent() const { return verticalScrollBar()->maximum(); }

// Following the bottom is switched off before refreshLayout runs, since its last step would
// otherwise pull the list back to the end.
void MessageListView::jumpTo(int offset) {
    stopAnimation();
    stickToBottom_ = false;
    setOffset(offset);
    refreshLayout();
}

// The index range alone is not enough: it stems from the last refresh, and layouts can be dropped
// afterwards.
bool MessageListView::isMessageBuilt(qint64 id) const {
    const auto it = indexById_.constFind(id);
    if (it == indexById_.constEnd()) return false;
    return *it >= builtFirst_ && *it <= builtLast_ && rows_[*it].layout != nullptr;
}

// Alignment places the row within the free height: 0 puts it at the top, 1 at the bottom, 0.5 in
// the middle. With a row top of 2000, a viewport of 600 and a row of 100, 0.5 gives 2000 - 0.5 *
// 500 = 1750. An unknown id does nothing.
void MessageListView::scrollToMessage(qint64 id, double alignment, int durationMs) {
    const auto it = indexById_.constFind(id);
    if (it == indexById_.constEnd()) return;
    const int index = *it;
    stickToBottom_ = false;
    if (!rows_[index].measured || !rows_[index].layout) {
        measure(index);
        recomputeTops();
        updateRange();
    }
    // Worked out anew for each use and found by id, because rows measured on the way change the
    // tops and a rebuild can change the index. If the message has gone, the list stays where it
    // is.
    auto target = [this, id, alignment]() {
        const auto found = indexById_.constFind(id);
        if (found == indexById_.constEnd()) return scrollOffset();
        const int i = *found;
        const double slack = viewport()->height() - rows_[i].height;
        return qBound(0, static_cast<int>(std::lround(rowTop(i) - alignment * slack)),
                      maxScrollExtent());
    };
    if (durationMs <= 0) {
        stopAnimation();
        setOffset(target());
        refreshLayout();
        return;
    }
    animateTo(target, durationMs);
}

// Without animation the view follows the bottom at once. With it, the flag is off during the
// movement and set again by the finished handler, so an animation stopped halfway leaves the list
// where it is.
void MessageListView::scrollToBottom(bool animated) {
    stickToBottom_ = true;
    if (!animated) {
        stopAnimation();
        setOffset(maxScrollExtent());
        refreshLayout();
        return;
    }
    animateTo([this] { return maxScrollExtent(); }, kBottomScrollMs);
    // The animation owns the position until it ends; then the view follows the bottom again.
    stickToBottom_ = false;
}

// Runs from the present offset to a target that is asked again on every frame, so the movement
// still ends in the right place when heights or the range change meanwhile.
void MessageListView::animateTo(std::function<int()> target, int durationMs) {
    stopAnimation();
    animationTarget_ = std::move(target);
    animationStart_ = scrollOffset();
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(durationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (!animationTarget_) return;
        const double t = v.toDouble();
        const int end = animationTarget_();
        // Linear between start and end, since the easing is already in the value: from 100 to 500
        // at 0.25 gives 200.
        setOffset(static_cast<int>(std::lround(animationStart_ + (end - animationStart_) * t)));
        refreshLayout();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // Decided before the final refresh can change the range. An animated scrollToMessage whose
        // target is the very end turns on following the bottom as well.
        const bool toBottom = animationTarget_ && animationTarget_() == maxScrollExtent();
        if (animationTarget_) setOffset(animationTarget_());
        refreshLayout();
        if (toBottom && scrollOffset() >= maxScrollExtent()) stickToBottom_ = true;
        animationTarget_ = nullptr;
        animation_->deleteLater();
        animation_ = nullptr;
    });
    animation_->start();
}

void MessageListView::stopAnimation() {
    if (!animation_) return;
    // Disconnecting first ensures that no later signal of the old animation reaches the handlers,
    // which would then work with a cleared or newer target.
    animation_->disconnect(this);
    animation_->stop();
    animation_->deleteLater();
    animation_ = nullptr;
    animationTarget_ = nullptr;
}

void MessageListView::scrollContentsBy(int, int) { viewport()->update(); }

// The user takes over here; a running animation would overwrite the wheel's movement with its next
// frame.
void MessageListView::wheelEvent(QWheelEvent* event) {
    stopAnimation();
    QAbstractScrollArea::wheelEvent(event);
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A change of height alone leaves the width key as it is, so the page step and maximum are
    // updated here before the rows are looked at.
    updateRange();
    refreshLayout();
    if (notice_ && notice_->isVisible()) {
        notice_->adjustSize();
        notice_->move((viewport()->width() - notice_->width()) / 2,
                      viewport()->height() - notice_->height() - kNoticeBottomMargin);
    }
}

// The window's width is part of the width key and may have changed while the view was hidden, so
// the layouts are checked again.
void MessageListView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    refreshLayout();
}

// --- Painting -------------------------------------------------------------------------------

std::optional<QRect> MessageListView::messageRect(qint64 id) const {
    const auto it = indexById_.constFind(id);
    if (it == indexById_.constEnd()) return std::nullopt;
    return QRect(0, rowTop(*it) - scrollOffset(), viewport()->width(), rows_[*it].height);
}

// Returns the label the row holds, without asking the label function again.
std::optional<QString> MessageListView::shownReadLabel(qint64 id) const {
    const auto it = indexById_.constFind(id);
    return it == indexById_.constEnd() ? std::nullopt : rows_[*it].inputs.readLabel;
}

// Null both for an unknown id and for a row that has no layout at the moment.
std::shared_ptr<const MessageBubble::Layout> MessageListView::builtLayout(qint64 id) const {
    const auto it = indexById_.constFind(id);
    return it == indexById_.constEnd() ? nullptr : rows_[*it].layout;
}

// Paints only the rows that touch the viewport, each translated so that its own top is 0. The
// loading disc comes after the rows because it stays fixed above them, while the spinner in the
// header scrolls with the content.
void MessageListView::paintEvent(QPaintEvent*) {
    // The window can change its width without this view being resized, which would leave bubbles
    // laid out for the old limit.
    if (layoutWidthKey() != widthKey_) refreshLayout();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), AppTheme::color(AppTheme::kSurface));
    const int offset = scrollOffset();
    const int viewH = viewport()->height();
    MessageBubble::PaintContext ctx;
    ctx.images = images_;
    // One turn per second, taken from the clock and not from a frame count: 2350 ms gives 0.35,
    // however many frames were drawn.
    ctx.spinnerPhase = std::fmod(clock_.elapsed() / 1000.0, 1.0);
    const QColor spinnerColor = AppTheme::color(AppTheme::kPrimary);

    if (loadingMore_) {
        const int y = kTopContentPadding - offset;
        const QRectF s((viewport()->width() - kLoadingSpinnerSize) / 2.0,
                       y + (kLoadingRowHeight - kLoadingSpinnerSize) / 2.0, kLoadingSpinnerSize,
                       kLoadingSpinnerSize);
        if (s.bottom() >= 0) BubbleGlyphs::paintSpinner(p, s, spinnerColor, ctx.spinnerPhase);
    }

    int painted = 0;
    const int framed = hasFocus() ? keyRow() : -1;
    if (!rows_.isEmpty()) {
        int i = qMax(0, firstRowBelow(offset));
        for (; i < rows_.size(); ++i) {
            const int top = rowTop(i) - offset;
            if (top >= viewH) break;
            if (!rows_[i].layout) measure(i);
            p.save();
            p.translate(0, top);
            MessageBubble::paint(p, *rows_[i].layout, rows_[i].inputs, ctx);
            if (i == framed) {
                const qreal out = KeyboardTap::kFrameInset + KeyboardTap::kFrameWidth + 1;
                KeyboardTap::paintFrame(
                    p, QRectF(rows_[i].layout->bubble).adjusted(-out, -out, out, out),
                    MessageBubble::kRadius + 1);
            }
            p.restore();
            ++painted;
        }
    }
    lastPaintedRows_ = painted;
    totalPaintedRows_ += painted;

    if (loadingMore_) {
        const qreal d = kFloatingIndicatorSize;
        const QRectF disc((viewport()->width() - d) / 2.0, kFloatingIndicatorTop, d, d);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::kDivider), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
        BubbleGlyphs::paintSpinner(p, disc.adjusted(7, 7, -7, -7), spinnerColor, ctx.spinnerPhase);
        ctx.spinnerPainted = true;
    }
    // Asks for the next frame only while something spins. Each repaint decides anew, so no
    // separate stop is needed.
    if (ctx.spinnerPainted && !spinnerTimer_.isActive()) spinnerTimer_.start();
}

// A loaded picture changes the height of its row, so the matching rows among those built are
// marked and refreshLayout corrects the offset if they lie above the view. URLs are compared in
// resolved form because measure requests them that way.
void MessageListView::onImageChanged(const QString& url) {
    bool relaid = false;
    const int first = qMax(0, builtFirst_);
    const int last = qMin<int>(rows_.size() - 1, builtLast_);
    for (int i = first; i <= last; ++i) {
        const MessageModel& m = rows_[i].inputs.message;
        if (m.type == message_type::kImage &&
            ServerConfig::instance().resolveUrl(m.fileUrl) == url) {
            rows_[i].measured = false;  // the picture's own proportions decide the height
            relaid = true;
        }
    }
    if (relaid) refreshLayout();
    viewport()->update();
}

// --- Interaction ----------------------------------------------------------------------------

void MessageListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    stopAnimation();
    pressPos_ = event->position().toPoint();
    pressGlobal_ = event->globalPosition().toPoint();
    pressRow_ = rowAtContentY(pressPos_.y() + scrollOffset());
    // The keyboard goes on from the bubble last pressed.
    if (pressRow_ >= 0 && isBubbleRow(pressRow_))
        keyMessageId_ = rows_[pressRow_].inputs.message.id;
    longPressFired_ = false;
    if (pressRow_ >= 0) longPressTimer_.start();
}

// Moving further than the slop cancels both the tap and the long press. The distance is the sum of
// both axes, so 3 across and 4 down count as 7.
void MessageListView::mouseMoveEvent(QMouseEvent* event) {
    if (pressRow_ >= 0 &&
        (event->position().toPoint() - pressPos_).manhattanLength() > kTapSlop) {
        longPressTimer_.stop();
        pressRow_ = -1;
    }
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
    longPressTimer_.stop();
    if (event->button() != Qt::LeftButton || pressRow_ < 0 || longPressFired_) {
        pressRow_ = -1;
        return;
    }
    const int index = pressRow_;
    // Cleared before activate, whose signals and viewers may lead back into this view.
    pressRow_ = -1;
    if (index >= rows_.size() || !rows_[index].layout) return;
    const int top = rowTop(index) - scrollOffset();
    const QPoint local(pressPos_.x(), pressPos_.y() - top);
    const QPoint releaseLocal(event->position().toPoint().x(), event->position().toPoint().y() - top);
    const BubblePart part = MessageBubble::hitTest(*rows_[index].layout, rows_[index].inputs, local);
    // Press and release must fall on the same part, so sliding from the bubble onto its retry mark
    // within the slop triggers nothing.
    if (part != MessageBubble::hitTest(*rows_[index].layout, rows_[index].inputs, releaseLocal)) {
        return;
    }
    activate(index, part);
}

// Offers the menu only on the bubble itself; notices, recalled messages and the empty space beside
// a bubble are left out.
void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key's own press already asked for the framed bubble's actions.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        return;
    }
    const QPoint pos = event->pos();
    const int index = rowAtContentY(pos.y() + scrollOffset());
    if (index < 0 || !rows_[index].layout) return;
    const auto& layout = *rows_[index].layout;
    const QPoint local(pos.x(), pos.y() + scrollOffset() - rowTop(index));
    if (layout.kind != MessageBubble::RowKind::bubble || !layout.bubble.contains(local)) return;
    event->accept();
    emit contextMenuRequested(rows_[index].inputs.message.id, event->globalPos());
}

void MessageListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // Arrow keys may carry the keypad modifier, as they do on macOS, so it is ignored; any
        // other modifier leaves the key to the base class.
        if (event->modifiers() & ~Qt::KeypadModifier)
            return QAbstractScrollArea::keyPressEvent(event);
        moveKeyRow(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    const bool menu = KeyboardTap::isMenuKey(*event);
    if (!menu && !KeyboardTap::isTapKey(*event)) return QAbstractScrollArea::keyPressEvent(event);
    event->accept();
    const int index = keyRow();
    // A held key is accepted but does nothing on repeats, or it would open a viewer or emit a
    // signal over and over.
    if (index < 0 || event->isAutoRepeat()) return;
    // Pins the row chosen by keyRow, which may have been only the fallback, so later keys act on
    // the same message after scrolling.
    keyMessageId_ = rows_[index].inputs.message.id;
    if (!rows_[index].layout) measure(index);
    viewport()->update();
    if (!menu) {
        activate(index, keyPart(index));
        return;
    }
    // The menu key has no pointer position, so the centre of the bubble stands in for it in the
    // same signal a long press emits.
    const QRect bubble = rows_[index].layout->bubble.translated(0, rowTop(index) - scrollOffset());
    emit longPressed(keyMessageId_, viewport()->mapToGlobal(bubble.center()));
}

void MessageListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void MessageListView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Judged from the message and not from the layout, so it also works for rows that have none at the
// moment.
bool MessageListView::isBubbleRow(int index) const {
    const MessageModel& m = rows_[index].inputs.message;
    return m.type != message_type::kSystemNotice && !m.revokedAt;
}

// The row the keyboard acts on: the remembered message if it still shows a bubble, otherwise the
// lowest bubble row that begins above the viewport's bottom edge. Gives -1 when there is no such
// row.
int MessageListView::keyRow() const {
    if (const auto it = indexById_.constFind(keyMessageId_); it != indexById_.constEnd()) {
        if (isBubbleRow(*it)) return *it;
    }
    if (rows_.isEmpty()) return -1;
    // The last visible pixel row: an offset of 200 and a height of 600 give 799. Without the
    // subtraction, a row starting just below the view could be chosen.
    const int bottom = scrollOffset() + viewport()->height() - 1;
    int i = qMin(firstRowBelow(bottom), int(rows_.size()) - 1);
    for (; i >= 0; --i)
        if (isBubbleRow(i)) return i;
    return -1;
}

// Steps over notices and recalled messages to the next bubble. With none left in that direction it
// stays on the current row, which is still scrolled into view if it is cut off.
void MessageListView::moveKeyRow(int step) {
    const int from = keyRow();
    if (from < 0) return;
    int to = from;
    for (int i = from + step; i >= 0 && i < rows_.size(); i += step) {
        if (isBubbleRow(i)) {
            to = i;
            break;
        }
    }
    keyMessageId_ = rows_[to].inputs.message.id;
    const int top = rowTop(to) - scrollOffset();
    if (top < 0)
        scrollToMessage(keyMessageId_, 0, 0);
    else if (top + rows_[to].height > viewport()->height())
        scrollToMessage(keyMessageId_, 1, 0);
    viewport()->update();
}

// Finds what the tap key should trigger by testing a point as a mouse tap would, so the same
// permissions in Inputs apply to both. The join button goes first, then the middle of the body;
// plain text gives none, and the key then does nothing.
BubblePart MessageListView::keyPart(int index) {
    if (!rows_[index].layout) measure(index);
    const MessageBubble::Layout& layout = *rows_[index].layout;
    const MessageBubble::Inputs& inputs = rows_[index].inputs;
    if (inputs.canInviteTap && !layout.inviteButton.isEmpty())
        return MessageBubble::hitTest(layout, inputs, layout.inviteButton.center());
    const BubblePart part = MessageBubble::hitTest(layout, inputs, layout.body.center());
    switch (part) {
        case BubblePart::image:
        case BubblePart::video:
        case BubblePart::file:
        case BubblePart::call:
            return part;
        default:
            return BubblePart::none;
    }
}

void MessageListView::activate(int index, BubblePart part) {
    // A copy, because a slot or viewer may cause new messages to be set, which replaces rows_ and
    // would leave a reference dangling.
    const MessageModel message = rows_[index].inputs.message;
    switch (part) {
        case BubblePart::retry:
            emit retryRequested(message.id);
            break;
        case BubblePart::readLabel:
            emit readLabelTapped(message.id);
            break;
        case BubblePart::call:
            emit callTapped(message.id);
            break;
        case BubblePart::inviteJoin:
            emit inviteTapped(message.id);
            break;
        case BubblePart::quote:
            // Carries the id of the quoted message, not of the one that was tapped.
            emit quoteTapped(message.replyToId);
            break;
        case BubblePart::image:
            ImageViewerPage::push(this, ServerConfig::instance().resolveUrl(message.fileUrl));
            break;
        case BubblePart::video:
            VideoPlayerPage::push(this, ServerConfig::instance().resolveUrl(message.fileUrl));
            break;
        case BubblePart::file:
            fileOpener_->open(message);
            break;
        case BubblePart::bubble:
        case BubblePart::none:
            break;
    }
}

// Reuses one label, created on first use as a child of the viewport. A second notice replaces the
// text of the first and restarts the timer, so it gets its full duration.
void MessageListView::showNotice(const QString& text, int durationMs, bool error) {
    if (!notice_) {
        notice_ = new PlainLabel(viewport());
        notice_->setWordWrap(false);
    }
    // fromRgba keeps the alpha part, which the plain QRgb constructor of QColor ignores:
    // 0xE6323232 becomes 50, 50, 50 with alpha 230.
    const QColor fill = QColor::fromRgba(error ? kNoticeErrorColor : kNoticeColor);
    notice_->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, %4); color: white; "
                                          "border-radius: 6px; padding: 8px 14px; }")
                               .arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue())
                               .arg(fill.alpha()));
    notice_->setFont(AppTheme::font(13));
    notice_->setText(text);
    notice_->adjustSize();
    notice_->move((viewport()->width() - notice_->width()) / 2,
                  viewport()->height() - notice_->height() - kNoticeBottomMargin);
    notice_->show();
    notice_->raise();
    noticeTimer_.start(durationMs);
}

// Reached from the timer and also directly from the file opener; stopping the timer keeps an early
// hide from leaving a pending timeout behind.
void MessageListView::hideNotice() {
    noticeTimer_.stop();
    if (notice_) notice_->hide();
}

}  // namespace app
