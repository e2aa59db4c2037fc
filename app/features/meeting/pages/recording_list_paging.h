#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "features/meeting/models/recording_model.h"

namespace app {

// What the recording list shows and which page it asks for next. Pure: the page feeds it the
// replies and draws what it says.
struct RecordingListPaging {
    // A further page is asked for while the end is this close (logical px).
    static constexpr int kPrefetchDistance = 200;

    enum class Body { Loading, Error, Empty, List };
    enum class Footer { Spinner, Nothing, NoMore };

    QList<RecordingModel> items{};
    bool loading = false;
    bool loadingMore = false;
    std::optional<QString> error{};
    int page = 1;
    bool hasMore = true;
    // Raised by every refresh, so that a further page asked for before it is dropped.
    int generation = 0;
    // Refreshes still waiting for their first page: no further page is asked for meanwhile, since
    // its number would count from the list being replaced.
    int refreshesRunning = 0;

    Body body() const;
    Footer footer() const;

    // A refresh over a shown list keeps showing it.
    void beginRefresh();
    void refreshSucceeded(QList<RecordingModel> received, qint64 total);
    // |text| is the shown error; the list shown before stays.
    void refreshFailed(QString text);

    // Whether a scroll to |offset| of |maxExtent| asks for the next page: near the end, with more
    // to come, and nothing else on its way.
    bool wantsMore(int offset, int maxExtent) const;
    // The page number to ask for; the reply goes to the calls below with this generation.
    int beginLoadMore();
    // False when the reply belongs to an earlier list and was dropped.
    bool loadMoreSucceeded(int forGeneration, QList<RecordingModel> received, qint64 total);
    void loadMoreFailed(int forGeneration);
};

}  // namespace app
