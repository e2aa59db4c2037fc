/*
 * Turns the contact state into one flat list of rows and hands it to a LazyRowColumn inside a
 * scroll area. State changes, new selections and taps on headers end in render(), which describes
 * the whole list anew; the row keys tell which user and group rows are still the same. Widgets are
 * made later by the build functions, so these capture copies of what they show. Department
 * sections are cached and worked out again only after the directory has changed.
 */
#include "features/contact/widgets/contact_list_panel.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/contact/pages/contact_sections.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/contact/widgets/contact_list_item.h"
#include "features/contact/widgets/expandable_header.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/scroll_content.h"

namespace app {

namespace {
constexpr int kTitleHeight = 56;
// Row keys of the two kinds of reusable rows.
constexpr size_t kUserRowSeed = 0x75736572;
constexpr size_t kGroupRowSeed = 0x67726f75;
}

ContactListPanel::ContactListPanel(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("contactListPanel"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kSurface));
    setPalette(pal);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto* title = new PlainLabel(app::tr(QStringLiteral("contact.title")), this);
    title->setFixedHeight(kTitleHeight);
    title->setStyleSheet(
        QStringLiteral("padding-left:16px;font-size:%1px;font-weight:600;color:%2;")
            .arg(AppTheme::kTopBarTitleSize)
            .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    l->addWidget(title);
    scroll_ = new QScrollArea(this);
    // The rows take the width of the viewport, which matters because there is no horizontal scroll
    // bar to reach anything wider.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the keyboard and the list scrolls to the one that has it: the area itself
    // would be a Tab stop with nothing to show for it.
    scroll_->setFocusPolicy(Qt::NoFocus);
    l->addWidget(scroll_, 1);

    rows_ = new LazyRowColumn;
    rows_->setPalette(palette());
    scroll_->setWidget(rows_);

    // The callback handles later changes; the render() below shows the state as it is now. It must
    // come after rows_ is created, since render() writes to it.
    contacts_ = container_.listen(
        contactProvider, [this](const ContactState& previous, const ContactState& next) {
            onContactsChanged(previous, next);
        });
    render();
}

QWidget* ContactListPanel::content() const {
    return scroll_->widget();
}

void ContactListPanel::setSelection(qint64 selectedUserId, qint64 selectedGroupId) {
    // Setting the same pair again costs nothing. Otherwise both ids are stored before render(), so
    // the old and the new selection change in one pass.
    if (selectedUserId == selectedUserId_ && selectedGroupId == selectedGroupId_) return;
    selectedUserId_ = selectedUserId;
    selectedGroupId_ = selectedGroupId;
    render();
}

// Looking up a section also records it, so the flag is there for later renders and for the
// header's toggle.
bool ContactListPanel::deptOpen(const QString& key) {
    // A section seen for the first time starts open.
    if (!deptExpanded_.contains(key)) deptExpanded_.insert(key, true);
    return deptExpanded_.value(key);
}

void ContactListPanel::onContactsChanged(const ContactState& previous, const ContactState& next) {
    // follow() updates generations_ in place, so the old directory number is kept for comparison.
    // If only the groups moved on, the number is unchanged and the cached sections stay valid.
    const quint64 directory = generations_.directory;
    // Previews, unread counts, loading and errors are not shown here: a tap takes the group as it
    // is now.
    if (!generations_.follow(previous, next)) return;
    if (generations_.directory != directory) sectionsStale_ = true;
    render();
}

// Rebuilds the cache on demand: while the contacts section is folded render() does not ask for it,
// and the stale flag simply waits. The returned reference points into sections_, so it shows new
// content after the next rebuild.
const QList<contact_sections::DeptSection>& ContactListPanel::sections(const ContactState& state) {
    if (sectionsStale_) {
        sections_ = contact_sections::wideSections(state);
        sectionsStale_ = false;
    }
    return sections_;
}

ContactListPanel::Row ContactListPanel::headerRow(const QString& title, int count, bool open,
                                                  int indent, std::function<void()> onTap) {
    // Headers carry no key, unlike user and group rows. The captures are by value because build
    // can run long after render() has returned, when the row scrolls into view.
    return {.height = ExpandableHeader::kHeight,
            .build = [this, title, count, open, indent, onTap](QWidget* parent) -> QWidget* {
                auto* h = new ExpandableHeader(title, count, open, indent, parent);
                // Re-rendering lets go of the header that was tapped: let its event finish first.
                connect(h, &ExpandableHeader::tapped, this, onTap, Qt::QueuedConnection);
                return h;
            }};
}

ContactListPanel::Row ContactListPanel::userRow(const ContactUserModel& user) {
    const bool selected = user.id == selectedUserId_;
    return {.height = ContactListItem::kHeight,
            .key = qHashMulti(kUserRowSeed, user.id, selected, generations_.directory),
            .build = [this, user, selected](QWidget* parent) -> QWidget* {
                auto* row =
                    new ContactListItem(user.name, user.avatarUrl, user.roleName, selected, parent);
                setFocusKey(row, QStringLiteral("user/%1").arg(user.id));
                // Queued for the same reason as a header's tap: a listener that answers with
                // setSelection() causes a render, which may replace this row while it is still
                // handling the click.
                connect(
                    row, &ContactListItem::tapped, this, [this, user] { emit userSelected(user); },
                    Qt::QueuedConnection);
                return row;
            }};
}

ContactListPanel::Row ContactListPanel::groupRow(const ConversationModel& group) {
    const bool selected = group.id == selectedGroupId_;
    return {.height = ContactListItem::kHeight,
            .key = qHashMulti(kGroupRowSeed, group.id, selected, generations_.groups),
            .build = [this, group, selected](QWidget* parent) -> QWidget* {
                auto* row = new ContactListItem(group.name, group.avatarUrl,
                                                app::tr(QStringLiteral("im.groupTag")), selected,
                                                parent);
                setFocusKey(row, QStringLiteral("group/%1").arg(group.id));
                // The group is looked up again at tap time. The captured copy can be old, because
                // changes to previews and unread counts do not cause a render.
                connect(
                    row, &ContactListItem::tapped, this,
                    [this, group] { emit groupSelected(contact_sections::currentGroup(
                                        container_.readState(contactProvider).myGroups, group)); },
                    Qt::QueuedConnection);
                return row;
            }};
}

// Appends rows from top to bottom: the groups header, the groups, the contacts header, then each
// department header with its users. A folded section adds its header only. With two groups, one
// open department of three users and one folded department, that makes 1 + 2 + 1 + 1 + 3 + 1 = 9
// rows.
void ContactListPanel::render() {
    // Building rows can run code that changes the directory state: hold this one.
    const auto snapshot = container_.read(contactProvider).stateSnapshot();
    const ContactState& state = *snapshot;
    // myGroups follows the conversation list.
    const QList<ConversationModel> groups = contact_sections::groupsOf(state.myGroups);

    QList<Row> rows;
    rows.append(headerRow(app::tr(QStringLiteral("contact.groupChats")), int(groups.size()),
                          groupsExpanded_, 0, [this] {
                              groupsExpanded_ = !groupsExpanded_;
                              render();
                          }));
    if (groupsExpanded_) {
        for (const ConversationModel& g : groups) rows.append(groupRow(g));
    }
    rows.append(headerRow(app::tr(QStringLiteral("contact.contacts")), int(state.users.size()),
                          contactsExpanded_, 0, [this] {
                              contactsExpanded_ = !contactsExpanded_;
                              render();
                          }));
    if (contactsExpanded_) {
        for (const contact_sections::DeptSection& s : sections(state)) {
            // The open flag is stored under a fixed key for the unassigned section, not under its
            // translated title.
            const QString key =
                s.unassigned ? QLatin1String(contact_sections::kUnassignedKey) : s.name;
            const QString title =
                s.unassigned ? app::tr(QStringLiteral("im.unassignedDept")) : s.name;
            const bool open = deptOpen(key);
            rows.append(headerRow(title, int(s.users.size()), open, ExpandableHeader::kNestedIndent,
                                  [this, key] {
                                      // The default matches deptOpen(): a section without a flag
                                      // counts as open, so its first tap folds it.
                                      deptExpanded_[key] = !deptExpanded_.value(key, true);
                                      render();
                                  }));
            if (open) {
                for (const ContactUserModel& u : s.users) rows.append(userRow(u));
            }
        }
    }
    rows_->setRows(std::move(rows));
}

}  // namespace app
