#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QSet>
#include <functional>

#include "features/im/models/conversation_model.h"

namespace app {

class ConversationListModel;

// A virtualised list of conversations: rows are painted (narrow rows by ConversationItem, wide
// rows by ConversationListRow), never built as widgets, so a thousand conversations cost a
// thousand records and the rows on screen. The keyboard moves through the rows with the arrow
// keys (the current row carries a focus frame) and opens the current one with Enter or Space.
class ConversationListView : public QListView {
    Q_OBJECT
public:
    enum class RowStyle { narrow, wide };

    explicit ConversationListView(RowStyle style, QWidget* parent = nullptr);

    ConversationListModel* conversationModel() const { return model_; }
    void setConversations(QList<ConversationModel> conversations);
    // The wide list's selected conversation (0: none).
    qint64 selectedId() const { return selectedId_; }
    void setSelectedId(qint64 id);
    // The time the row texts are relative to; the current time when unset (tests fix it).
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const;

    // The avatar picture of |conversation|, or null while it loads (it asks once and repaints).
    QImage avatarFor(const ConversationModel& conversation) const;
    RowStyle rowStyle() const { return style_; }
    int pressedRow() const { return pressedRow_; }
    int hoveredRow() const { return hoveredRow_; }

signals:
    void conversationTapped(const ConversationModel& conversation);
    // A secondary click on a row, at |globalPos|.
    void conversationContextRequested(const ConversationModel& conversation, QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadAvatar(const QString& url) const;
    QCoro::Task<void> fetchAvatar(QString url) const;

    RowStyle style_;
    ConversationListModel* model_;
    qint64 selectedId_ = 0;
    int pressedRow_ = -1;
    int hoveredRow_ = -1;
    std::function<QDateTime()> clock_;
    mutable QSet<QString> requested_;
};

}  // namespace app
