/*
 * Hosts one application widget at a time in a layout without margins; setting null leaves the view
 * empty.
 */
#include "engine/core/engine_view.h"

#include <QVBoxLayout>

namespace engine {

EngineView::EngineView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setObjectName("engineView");
}

void EngineView::setContent(QWidget* content) {
    if (content_ == content) return;
    if (content_) {
        layout()->removeWidget(content_);
        // Deletion waits for the event loop, so content can be replaced from its own event
        // handler.
        content_->deleteLater();
    }
    content_ = content;
    if (content_) layout()->addWidget(content_);
}

}  // namespace engine
