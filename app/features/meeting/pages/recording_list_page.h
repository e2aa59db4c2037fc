#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>

#include "features/meeting/pages/recording_list_paging.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class ChatSnackBar;
class PullToRefresh;
class RecordingCard;
class RecordingListRows;

// The server's meeting recordings, twenty at a time, with further pages fetched while the user
// scrolls; each playable one can be played or shared. |mine| lists the user's own.
class RecordingListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListBottomSpace = 80;
    static constexpr int kCardSpacing = 12;
    static constexpr int kMaxListWidth = 760;
    static constexpr int kSnackMs = 4000;
    static constexpr int kErrorIconSize = 48;

    RecordingListPage(engine::ProviderContainer& container, bool mine, QWidget* parent = nullptr);
    ~RecordingListPage() override;

    bool mine() const { return mine_; }
    const RecordingListPaging& paging() const { return paging_; }
    // The cards built so far: a row's card is built when the row comes into view.
    QList<RecordingCard*> cards() const;
    QToolButton* backButton() const { return back_; }
    QToolButton* refreshButton() const { return refresh_; }
    QPushButton* retryButton() const { return retry_; }
    QScrollArea* listView() const { return list_; }
    // The pull-to-refresh frames of the list and of the empty text.
    PullToRefresh* listPullFrame() const { return listPull_; }
    PullToRefresh* emptyPullFrame() const { return emptyPull_; }
    QLabel* errorText() const { return errorText_; }
    QLabel* emptyText() const { return emptyText_; }
    QLabel* footerText() const { return footerText_; }
    QString lastNoticeText() const { return lastNotice_; }
    // Which body shows: "loading", "error", "empty" or "list".
    QString bodyState() const;

    // How a player page is opened; by default on the navigator that holds this page.
    void setPageOpener(std::function<void(QWidget* page)> open);

    QCoro::Task<void> refresh();
    QCoro::Task<void> loadMore();
    QCoro::Task<void> shareRecording(RecordingModel recording);
    void gotoPlayer(const RecordingModel& recording);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onScroll();
    void render();
    void rebuildCards();
    void notify(const QString& text, QRgb color);
    void close();

    engine::ProviderContainer& container_;
    const bool mine_;
    RecordingListPaging paging_;
    std::function<void(QWidget*)> openPage_;
    QString lastNotice_;

    QToolButton* back_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    QScrollArea* emptyView_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QScrollArea* list_ = nullptr;
    PullToRefresh* emptyPull_ = nullptr;
    PullToRefresh* listPull_ = nullptr;
    RecordingListRows* rows_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* footerSpinner_ = nullptr;
    QLabel* footerText_ = nullptr;
    ChatSnackBar* snack_ = nullptr;
};

}  // namespace app
