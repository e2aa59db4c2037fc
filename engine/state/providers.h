#pragma once

// Everything needed to declare and use providers.
#include "engine/state/consumer_widget.h"
#include "engine/state/family.h"
#include "engine/state/provider.h"
#include "engine/state/provider_container.h"
#include "engine/state/provider_scope.h"
#include "engine/state/state_notifier.h"
#include "engine/state/subscription.h"
#include "engine/state/watch.h"
