/*
 * Lays recordings out in a column whose full height is known at once, while cards are made only
 * near the visible part. Adding rows fixes each one's top and height; showing, resizing, adding
 * and scrolling then lead to buildVisibleRows(), which fills the gaps. A built card stays until
 * setRecordings() replaces the list, so scrolling back costs nothing.
 */
#include "features/meeting/pages/recording_list_rows.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>

#include "features/meeting/widgets/recordings/recording_card.h"

namespace app {

RecordingListRows::RecordingListRows(int spacing, std::function<void(RecordingCard*)> wire,
                                     QWidget* parent)
    : QWidget(parent), spacing_(spacing), wire_(std::move(wire)) {
    setObjectName(QStringLiteral("recordingRows"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Packs the three facts that tell card heights apart into a number from 0 to 7: a named, playable
// recording without a start gives 1 + 4 = 5.
int RecordingListRows::shapeOf(const RecordingModel& r) {
    return (r.fileName.isEmpty() ? 0 : 1) | (r.startedAt ? 2 : 0) | (r.isPlayable() ? 4 : 0);
}

int RecordingListRows::heightOf(const RecordingModel& recording) {
    const int shape = shapeOf(recording);
    if (const auto it = heightByShape_.find(shape); it != heightByShape_.end()) return it->second;
    // Measured once per shape on a card that is never shown, among this column's children so
    // that it takes their fonts and styles.
    auto* sample = new RecordingCard(recording, this);
    sample->hide();
    sample->ensurePolished();
    const int height = sample->sizeHint().height();
    delete sample;
    heightByShape_[shape] = height;
    return height;
}

void RecordingListRows::setRecordings(const QList<RecordingModel>& recordings) {
    for (Row& row : rows_) {
        if (!row.card) continue;
        // Later: a card's own button may be what led here.
        row.card->hide();
        row.card->deleteLater();
    }
    rows_.clear();
    addRows(recordings);
}

void RecordingListRows::appendRecordings(const QList<RecordingModel>& recordings) {
    addRows(recordings);
}

// With spacing 12 and heights 100 and 120, the tops are 0 and 112 and the total is 232; a later
// batch starts at 244. The total leaves out the spacing after the last row, so it is added back
// here.
void RecordingListRows::addRows(const QList<RecordingModel>& recordings) {
    int top = totalHeight() + (rows_.empty() ? 0 : spacing_);
    for (const RecordingModel& r : recordings) {
        Row row{r, top, heightOf(r), nullptr};
        top += row.height + spacing_;
        rows_.push_back(std::move(row));
    }
    updateGeometry();
    scheduleBuild();
}

int RecordingListRows::totalHeight() const {
    return rows_.empty() ? 0 : rows_.back().top + rows_.back().height;
}

QSize RecordingListRows::sizeHint() const {
    return {0, totalHeight()};
}

QSize RecordingListRows::minimumSizeHint() const {
    return sizeHint();
}

QList<RecordingCard*> RecordingListRows::builtCards() const {
    QList<RecordingCard*> cards;
    for (const Row& row : rows_)
        if (row.card) cards.append(row.card);
    return cards;
}

void RecordingListRows::buildVisibleRows() {
    if (!isVisible()) return;
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
    QRect visible = rect();
    if (area) {
        const QWidget* viewport = area->viewport();
        // The viewport's corner in this column's coordinates: scrolled by 500 with 16 of padding
        // above the column, the visible part starts at 484.
        visible = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size());
    }
    const int from = visible.top() - kBuildAhead;
    const int to = visible.bottom() + kBuildAhead;
    for (Row& row : rows_) {
        if (row.card || row.top + row.height < from || row.top > to) continue;
        row.card = new RecordingCard(row.recording, this);
        row.card->setGeometry(0, row.top, width(), row.height);
        // Wired before it is shown, so its signals are connected by the time the user can reach
        // it.
        if (wire_) wire_(row.card);
        row.card->show();
    }
}

void RecordingListRows::placeCards() {
    for (const Row& row : rows_)
        if (row.card) row.card->setGeometry(0, row.top, width(), row.height);
}

void RecordingListRows::scheduleBuild() {
    if (buildScheduled_) return;
    buildScheduled_ = true;
    // Once the layouts around have given the column its place.
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so a request made during the build is queued again. Until then,
        // a resize and an append in the same turn share one build.
        buildScheduled_ = false;
        buildVisibleRows();
    });
}

void RecordingListRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCards();
    scheduleBuild();
}

void RecordingListRows::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleBuild();
}

}  // namespace app
