/*
 * Lays out one centred, wrapping label with the reason above the location.
 */
#include "engine/router/route_error_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace engine {

RouteErrorPage::RouteErrorPage(const QString& location, const QString& reason, QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)) {
    label_->setTextFormat(Qt::PlainText);  // the location comes from callers and may contain markup
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    // One arg() call fills both, so a %1 or %20 inside either is not taken for a placeholder.
    label_->setText(tr("%1\n%2").arg(reason, location));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
}

QString RouteErrorPage::text() const { return label_->text(); }

}  // namespace engine
