/*
 * Keeps the state of a paged list and answers what to show and whether to fetch. A begin call
 * comes before each request and a result call after its reply. A refresh raises the generation, so
 * a further page's late reply no longer matches and changes nothing.
 */
#include "features/meeting/pages/recording_list_paging.h"

#include <algorithm>

namespace app {

RecordingListPaging::Body RecordingListPaging::body() const {
    if (loading) return Body::Loading;
    if (error && items.isEmpty()) return Body::Error;
    if (items.isEmpty()) return Body::Empty;
    return Body::List;
}

RecordingListPaging::Footer RecordingListPaging::footer() const {
    if (loadingMore) return Footer::Spinner;
    return hasMore ? Footer::Nothing : Footer::NoMore;
}

void RecordingListPaging::beginRefresh() {
    loading = items.isEmpty();
    error.reset();
    ++generation;
    ++refreshesRunning;
    // A further page of the earlier list no longer counts.
    loadingMore = false;
}

void RecordingListPaging::refreshSucceeded(QList<RecordingModel> received, qint64 total) {
    refreshesRunning = std::max(0, refreshesRunning - 1);
    page = 1;
    hasMore = received.size() < total;
    items = std::move(received);
    loading = false;
}

void RecordingListPaging::refreshFailed(QString text) {
    refreshesRunning = std::max(0, refreshesRunning - 1);
    error = std::move(text);
    loading = false;
}

// With a maximum of 1000 the distance test passes from offset 800 on.
bool RecordingListPaging::wantsMore(int offset, int maxExtent) const {
    return offset >= maxExtent - kPrefetchDistance && !loadingMore && !loading && hasMore &&
           refreshesRunning == 0;
}

int RecordingListPaging::beginLoadMore() {
    loadingMore = true;
    return page + 1;
}

bool RecordingListPaging::loadMoreSucceeded(int forGeneration, QList<RecordingModel> received,
                                            qint64 total) {
    if (forGeneration != generation) return false;
    ++page;
    // With 20 items held, 20 received and a total of 45, 40 is below 45 and more is to come; a
    // last page of 5 reaches 45 and ends it.
    hasMore = items.size() + received.size() < total;
    items.append(received);
    loadingMore = false;
    return true;
}

void RecordingListPaging::loadMoreFailed(int forGeneration) {
    if (forGeneration == generation) loadingMore = false;
}

}  // namespace app
