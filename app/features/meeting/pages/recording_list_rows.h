#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "features/meeting/models/recording_model.h"

namespace app {

class RecordingCard;

// The recording list's column of cards. A row's height follows from what its recording shows,
// so the column is as tall as all its rows at once, but a card is built only when its row comes
// into view of the list around it (and kept from then on): a long list stays cheap.
class RecordingListRows : public QWidget {
    Q_OBJECT
public:
    // Rows this far beyond the visible part are built ahead, so that a scroll rarely meets an
    // empty row.
    static constexpr int kBuildAhead = 200;

    // |wire| connects a card's actions once it is built.
    RecordingListRows(int spacing, std::function<void(RecordingCard*)> wire,
                      QWidget* parent = nullptr);

    // Replaces the rows; the cards built so far go.
    void setRecordings(const QList<RecordingModel>& recordings);
    void appendRecordings(const QList<RecordingModel>& recordings);
    int rowCount() const { return int(rows_.size()); }
    // The cards built so far, in row order.
    QList<RecordingCard*> builtCards() const;
    // Builds the cards of the rows that the visible part of the list around touches.
    void buildVisibleRows();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        RecordingModel recording;
        int top = 0;
        int height = 0;
        RecordingCard* card = nullptr;
    };
    // Rows of one shape (file line, start line, buttons) are equally tall.
    static int shapeOf(const RecordingModel& recording);
    int heightOf(const RecordingModel& recording);
    void addRows(const QList<RecordingModel>& recordings);
    int totalHeight() const;
    void placeCards();
    void scheduleBuild();

    int spacing_;
    std::function<void(RecordingCard*)> wire_;
    std::vector<Row> rows_;
    std::map<int, int> heightByShape_;
    bool buildScheduled_ = false;
};

}  // namespace app
