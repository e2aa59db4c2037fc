/*
 * Keeps one element per provider identity and decides when it is built, rebuilt or disposed. A
 * read goes through elementFor, which looks the element up by origin and key and creates or
 * rebuilds it on the spot if needed. Invalidations and lost listeners instead land in two lists,
 * dirty and disposeCandidates, which a queued flush works off in rounds. Impl owns the elements
 * while its index and lists hold plain pointers, so a single element is removed through
 * Impl::erase, which clears them together.
 */
#include "engine/state/provider_container.h"

#include "engine/state/provider_scope.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace engine {

namespace {

Q_LOGGING_CATEGORY(lcProviders, "engine.state")

// Rebuilds that keep invalidating each other within one turn are a bug; stop rather than spin.
constexpr int kMaxFlushRounds = 100;

// An override for this exact id wins wherever it stands in the list, while a family-wide one is
// only remembered as a fallback, the first of several being kept. With a family override followed
// by one for member 3, member 3 gets its own and member 4 the family's. Returns null if neither
// applies.
const Override* findOverride(const std::vector<Override>& overrides, const detail::ProviderId& id) {
    const Override* familyWide = nullptr;
    for (const Override& o : overrides) {
        if (o.coversFamily()) {
            if (id.key && o.id().origin == id.origin && !familyWide) familyWide = &o;
        } else if (o.id().sameAs(id)) {
            return &o;
        }
    }
    return familyWide;
}

}  // namespace

struct ProviderContainer::Impl {
    struct Slot {
        detail::ProviderElement* single = nullptr;
        std::unique_ptr<detail::KeyIndex> keyed;
    };

    std::vector<Override> overrides;
    std::unordered_map<const void*, Slot> slotsByOrigin;
    // Sole owner of the elements. Keyed by address so that contains() can test a pointer whose
    // element may already be gone without dereferencing it.
    std::unordered_map<detail::ProviderElement*, std::unique_ptr<detail::ProviderElement>> elements;
    // May name an element twice, or one already rebuilt by a read; flush() checks the flag before
    // acting.
    std::vector<detail::ProviderElement*> dirty;
    std::vector<detail::ProviderElement*> disposeCandidates;
    QObject scheduler;  // queued flushes die with the container
    QThread* thread = QThread::currentThread();
    quint64 sequence = 0;
    quint64 session = 1;
    // Builds nest when a factory reads an unbuilt provider: A reading B takes this to 1, 2, 1 and
    // back to 0.
    int buildDepth = 0;
    bool flushScheduled = false;
    bool destroying = false;

    void insert(std::unique_ptr<detail::ProviderElement> owned) {
        detail::ProviderElement* element = owned.get();
        const auto& id = element->id();
        Slot& slot = slotsByOrigin[id.origin];
        if (id.key) {
            if (!slot.keyed) slot.keyed = id.key->makeIndex();
            slot.keyed->insert(*id.key, element);
        } else {
            slot.single = element;
        }
        elements.emplace(element, std::move(owned));
    }

    // The element is destroyed in the last step, because id is a reference into it and is needed
    // until the slot is cleared.
    void erase(detail::ProviderElement* element) {
        const auto& id = element->id();
        auto slot = slotsByOrigin.find(id.origin);
        if (slot != slotsByOrigin.end()) {
            if (id.key) {
                if (slot->second.keyed) slot->second.keyed->erase(*id.key);
            } else {
                slot->second.single = nullptr;
            }
            if (!slot->second.single && (!slot->second.keyed || slot->second.keyed->empty())) slotsByOrigin.erase(slot);
        }
        std::erase(dirty, element);
        std::erase(disposeCandidates, element);
        elements.erase(element);
    }

    bool contains(detail::ProviderElement* element) const { return elements.contains(element); }
};

ProviderContainer::ProviderContainer(std::vector<Override> overrides) : d_(std::make_unique<Impl>()) {
    d_->overrides = std::move(overrides);
    ProviderScope::registerContainer(this);
}

ProviderContainer::~ProviderContainer() {
    assertThread();
    d_->destroying = true;
    // Latest first; a dispose callback may still read providers, which then get disposed as well.
    for (;;) {
        // Collected into a list first: a dispose callback may create elements, which could
        // invalidate iterators into the map.
        std::vector<detail::ProviderElement*> built;
        for (const auto& [element, owned] : d_->elements) {
            if (element->isBuilt()) built.push_back(element);
        }
        if (built.empty()) break;
        // If A's factory reads B for the first time, B finishes with 1 and A with 2, so A goes
        // first while B still has its instance.
        std::ranges::sort(built, std::greater<>{}, &detail::ProviderElement::sequence);
        for (detail::ProviderElement* element : built) element->disposeInstance();
    }
    d_->elements.clear();
    ProviderScope::unregisterContainer(this);
}

bool ProviderContainer::exists(const ProviderBase& provider) const {
    assertThread();
    const detail::ProviderElement* element = find(provider.id());
    return element && element->isBuilt();
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
    assertThread();
    if (auto* element = find(provider.id())) element->markDirty();
}

void ProviderContainer::endSession() {
    assertThread();
    if (d_->destroying) return;
    // Counted before disposing, so a dispose callback that asks already sees the new session.
    ++d_->session;
    // What the run's instances read stays with them, or they would hold instances that are gone.
    std::unordered_set<detail::ProviderElement*> kept;
    std::vector<detail::ProviderElement*> pending;
    for (const auto& [element, owned] : d_->elements) {
        if (element->outlivesSession()) pending.push_back(element);
    }
    // Follows dependencies() to the end: if a run instance watches S and S watches T, all three
    // are kept. Only watch() records a dependency, so a provider obtained by a plain read is not
    // followed.
    while (!pending.empty()) {
        detail::ProviderElement* element = pending.back();
        pending.pop_back();
        if (!kept.insert(element).second) continue;
        for (detail::ProviderElement* dependency : element->dependencies())
            pending.push_back(dependency);
    }
    std::vector<detail::ProviderElement*> ended;
    for (const auto& [element, owned] : d_->elements) {
        if (!kept.contains(element)) ended.push_back(element);
    }
    std::ranges::sort(ended, std::greater<>{}, &detail::ProviderElement::sequence);
    // All instances first, so that no element is erased while another still names it.
    for (detail::ProviderElement* element : ended) {
        if (d_->contains(element)) element->disposeInstance();
    }
    for (detail::ProviderElement* element : ended) {
        // Read again by a disposer, or listened to: built afresh at the next read.
        if (!d_->contains(element) || element->isBuilt() || element->hasListeners()) continue;
        d_->erase(element);
    }
}

quint64 ProviderContainer::sessionNumber() const {
    return d_->session;
}

detail::ProviderElement& ProviderContainer::elementFor(const ProviderBase& provider) {
    assertThread();
    if (detail::ProviderElement* element = find(provider.id())) {
        if (element->isBuilding()) {
            qFatal("provider '%s' depends on itself", qUtf8Printable(element->name()));
        }
        // Not built: its session ended while something still wanted it.
        if ((element->isDirty() || !element->isBuilt()) && !d_->destroying) element->rebuild();
        return *element;
    }
    if (d_->destroying) {
        qCWarning(lcProviders) << "provider" << provider.name() << "created while its container is being destroyed";
    }
    // Overrides are looked up only here, on creation; a rebuild reuses the element and does not
    // consult them again.
    auto owned = provider.createElement(*this, findOverride(d_->overrides, provider.id()));
    detail::ProviderElement* element = owned.get();
    // Inserted before building so that a dependency cycle finds it while it builds.
    d_->insert(std::move(owned));
    try {
        element->build();
    } catch (...) {
        // build() raised the depth, and the exception skipped its own call to lower it; left
        // raised, flush() would keep putting its work off.
        buildFinished();
        d_->erase(element);
        throw;
    }
    // A plain read adds no listener, so nothing else would bring this instance up for disposal.
    // The check waits for the flush, which gives a watch or listen that caused this read time to
    // register.
    if (element->isAutoDispose() && !element->hasListeners()) scheduleDisposeCheck(element);
    return *element;
}

detail::ProviderElement* ProviderContainer::find(const detail::ProviderId& id) const {
    auto slot = d_->slotsByOrigin.find(id.origin);
    if (slot == d_->slotsByOrigin.end()) return nullptr;
    if (!id.key) return slot->second.single;
    return slot->second.keyed ? slot->second.keyed->find(*id.key) : nullptr;
}

void ProviderContainer::scheduleRebuild(detail::ProviderElement* element) {
    if (d_->destroying) return;
    d_->dirty.push_back(element);
    scheduleFlush();
}

void ProviderContainer::scheduleDisposeCheck(detail::ProviderElement* element) {
    if (d_->destroying) return;
    if (std::ranges::find(d_->disposeCandidates, element) == d_->disposeCandidates.end()) {
        d_->disposeCandidates.push_back(element);
    }
    scheduleFlush();
}

quint64 ProviderContainer::nextSequence() { return ++d_->sequence; }

void ProviderContainer::buildStarted() { ++d_->buildDepth; }

void ProviderContainer::buildFinished() { --d_->buildDepth; }

void ProviderContainer::scheduleFlush() {
    if (d_->flushScheduled || d_->destroying) return;
    d_->flushScheduled = true;
    // Queued rather than called directly, so that markDirty() returns before any factory or
    // disposer runs; further requests before then join this flush.
    QMetaObject::invokeMethod(&d_->scheduler, [this] { flush(); }, Qt::QueuedConnection);
}

void ProviderContainer::flush() {
    d_->flushScheduled = false;
    if (d_->buildDepth > 0) {
        // A factory spun a nested event loop; finish it first.
        scheduleFlush();
        return;
    }
    for (int round = 0; round < kMaxFlushRounds; ++round) {
        if (d_->dirty.empty() && d_->disposeCandidates.empty()) return;

        // Taken out because rebuilding can push into d_->dirty; such additions wait for the next
        // round.
        auto dirty = std::exchange(d_->dirty, {});
        std::ranges::sort(dirty, std::less<>{}, &detail::ProviderElement::sequence);
        for (detail::ProviderElement* element : dirty) {
            // Checked again each time: earlier steps may have rebuilt or disposed it.
            if (!d_->contains(element) || !element->isDirty()) continue;
            // Nobody would see the new instance, so a stale one without listeners is dropped
            // instead of rebuilt.
            if (element->isAutoDispose() && !element->hasListeners()) {
                dispose(element);
            } else {
                element->rebuild();
            }
        }

        auto candidates = std::exchange(d_->disposeCandidates, {});
        // Dependents normally go before their dependencies. Disposing one can make its dependency
        // a new candidate: in an auto-dispose chain where A watches B and B watches C, and A loses
        // the only outside listener, the three go in rounds 1, 2 and 3 of the same flush.
        std::ranges::sort(candidates, std::greater<>{}, &detail::ProviderElement::sequence);
        for (detail::ProviderElement* element : candidates) {
            if (!d_->contains(element)) continue;
            if (element->isAutoDispose() && !element->hasListeners() && !element->isBuilding()) dispose(element);
        }
    }
    qCWarning(lcProviders) << "providers kept invalidating each other for" << kMaxFlushRounds
                           << "rounds; the remaining ones are rebuilt when read";
    d_->disposeCandidates.clear();
}

// Ends the instance first, which takes this element out of its dependencies' lists while its
// pointer is still valid.
void ProviderContainer::dispose(detail::ProviderElement* element) {
    element->disposeInstance();
    d_->erase(element);
}

void ProviderContainer::assertThread() const {
    Q_ASSERT_X(QThread::currentThread() == d_->thread, "ProviderContainer",
               "providers are used on the thread that created their container");
}

}  // namespace engine
