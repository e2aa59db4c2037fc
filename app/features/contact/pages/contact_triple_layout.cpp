/*
 * Shows the contact list on the left and the chosen user's details, or a placeholder, on the
 * right. The selection lives in two providers, not in the widget: clicks write to them, and their
 * listeners call render(), which reads both and updates the highlight and the right side. Choosing
 * a user clears the conversation and choosing a group clears the user. Only a user has a details
 * panel here; a group leads on to the chat route.
 */
#include "features/contact/pages/contact_triple_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/router/route_guard.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/contact/providers/selected_contact_notifier.h"
#include "features/contact/widgets/contact_detail_panel.h"
#include "features/contact/widgets/contact_glyph.h"
#include "features/contact/widgets/contact_list_panel.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "shared/widgets/divider_line.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kEmptyIconSize = 72;
constexpr int kEmptyTextSize = 15;
}  // namespace

ContactTripleLayout::ContactTripleLayout(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("ContactTripleLayout"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    panel_ = new ContactListPanel(container_, this);
    layout->addWidget(panel_);
    layout->addWidget(makeVerticalDivider(this));

    right_ = new QStackedWidget(this);
    right_->setAutoFillBackground(true);
    QPalette rightPalette = right_->palette();
    rightPalette.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kPageBackground));
    right_->setPalette(rightPalette);
    empty_ = new QWidget(right_);
    empty_->setObjectName(QStringLiteral("contactEmptyState"));
    auto* el = new QVBoxLayout(empty_);
    el->addStretch();
    el->addWidget(new ContactGlyph(ContactGlyph::Kind::people, kEmptyIconSize,
                                   QColor::fromRgba(AppTheme::kTextDisabled), empty_),
                  0, Qt::AlignCenter);
    auto* text = new PlainLabel(app::tr(QStringLiteral("contact.title")), empty_);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;")
                            .arg(kEmptyTextSize)
                            .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    el->addWidget(text);
    el->addStretch();
    right_->addWidget(empty_);
    layout->addWidget(right_, 1);

    connect(panel_, &ContactListPanel::userSelected, this, &ContactTripleLayout::selectUser);
    connect(panel_, &ContactListPanel::groupSelected, this, &ContactTripleLayout::selectGroup);
    // Both listeners ignore their arguments, since render() reads the two providers itself. A
    // click writes both, so it can render twice; the second pass finds the same user id and keeps
    // the panel.
    contactSelection_ = container_.listen(
        selectedContactProvider, [this](const std::optional<ContactUserModel>&,
                                        const std::optional<ContactUserModel>&) { render(); });
    convSelection_ = container_.listen(
        selectedConvProvider, [this](const std::optional<ConversationModel>&,
                                     const std::optional<ConversationModel>&) { render(); });
    render();
}

ContactTripleLayout::~ContactTripleLayout() = default;

bool ContactTripleLayout::showsEmptyState() const {
    return right_->currentWidget() == empty_;
}

void ContactTripleLayout::selectUser(const ContactUserModel& user) {
    // The reference comes with the panel's signal, and writing a provider can lead back into that
    // panel through render(). The copy stays valid whatever changes there.
    const ContactUserModel chosen = user;
    container_.read(selectedContactProvider).set(chosen);
    container_.read(selectedConvProvider).clear();
}

// The conversation is selected before the route changes, so the chat side finds its selection in
// place. Without a router the selection is still made, but the screen stays.
void ContactTripleLayout::selectGroup(const ConversationModel& group) {
    const ConversationModel chosen = group;
    container_.read(selectedConvProvider).select(chosen);
    container_.read(selectedContactProvider).set(std::nullopt);
    if (engine::Router* router = mountedRootRouter()) router->go(QLatin1String(locations::kIm));
}

void ContactTripleLayout::render() {
    const std::optional<ContactUserModel> user = container_.readState(selectedContactProvider);
    const std::optional<ConversationModel> conv = container_.readState(selectedConvProvider);
    // An id of 0 is passed where nothing is selected.
    panel_->setSelection(user ? user->id : 0, conv ? conv->id : 0);
    if (!user) {
        right_->setCurrentWidget(empty_);
        if (details_) {
            // Deletion waits for the event loop because render() can run inside a signal handler.
            // The pointer and the id are reset at once, so the next render() does not take the
            // dying panel for a usable one.
            details_->deleteLater();
            details_ = nullptr;
            shownUserId_ = 0;
        }
        return;
    }
    // Compared by id alone: choosing user 5 again keeps the panel and its state, while going from
    // 5 to 8 builds a new one. The old panel stays in the stack until its deferred deletion, so
    // the new one has to be made current explicitly.
    if (!details_ || shownUserId_ != user->id) {
        if (details_) details_->deleteLater();
        details_ = new ContactDetailPanel(container_, *user, right_);
        shownUserId_ = user->id;
        right_->addWidget(details_);
    }
    right_->setCurrentWidget(details_);
}

void ContactTripleLayout::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (refreshedOnce_) return;
    // Set before the call is queued, so another show event cannot queue a second refresh. The
    // layout is the context object of the queued call, which Qt drops if the layout is destroyed
    // first.
    refreshedOnce_ = true;
    // Every new layout refreshes the directory once, after its first frame.
    QMetaObject::invokeMethod(
        this, [this] { container_.read(contactProvider).refresh(); }, Qt::QueuedConnection);
}

}  // namespace app
