/*
 * Resolves a widget's container: the one given at construction wins, else the parents are searched
 * on each call, uncached; finding neither ends the program through qFatal().
 */
#include "engine/state/consumer_widget.h"

#include "engine/state/provider_scope.h"

namespace engine {

ConsumerWidget::ConsumerWidget(QWidget* parent, ProviderContainer* container)
    : QWidget(parent), container_(container) {}

ProviderContainer& ConsumerWidget::container() const {
    ProviderContainer* container = container_ ? container_ : ProviderScope::containerOf(this);
    if (!container) qFatal("ConsumerWidget: no provider container for this widget or its parents");
    return *container;
}

}  // namespace engine
