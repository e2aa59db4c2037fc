#include "features/contact/widgets/contact_list_panel.h"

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
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->addWidget(scroll_, 1);

    contacts_ = container_.listen(contactProvider,
                                  [this](const ContactState&, const ContactState&) { render(); });
    render();
}

QWidget* ContactListPanel::content() const {
    return scroll_->widget();
}

void ContactListPanel::setSelection(qint64 selectedUserId, qint64 selectedGroupId) {
    if (selectedUserId == selectedUserId_ && selectedGroupId == selectedGroupId_) return;
    selectedUserId_ = selectedUserId;
    selectedGroupId_ = selectedGroupId;
    render();
}

bool ContactListPanel::deptOpen(const QString& key) {
    // A section seen for the first time starts open.
    if (!deptExpanded_.contains(key)) deptExpanded_.insert(key, true);
    return deptExpanded_.value(key);
}

void ContactListPanel::render() {
    const ContactState state = container_.readState(contactProvider);
    // myGroups follows the conversation list.
    const QList<ConversationModel> groups = contact_sections::groupsOf(state.myGroups);

    auto* host = new QWidget;
    host->setAutoFillBackground(true);
    host->setPalette(palette());
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto header = [&](const QString& title, int count, bool open, int indent, auto onTap) {
        auto* h = new ExpandableHeader(title, count, open, indent, host);
        // Re-rendering deletes the header that was tapped: let its event finish first.
        connect(h, &ExpandableHeader::tapped, this, onTap, Qt::QueuedConnection);
        l->addWidget(h);
    };
    auto userRow = [&](const ContactUserModel& user) {
        auto* row = new ContactListItem(user.name, user.avatarUrl, user.roleName,
                                        user.id == selectedUserId_, host);
        setFocusKey(row, QStringLiteral("user/%1").arg(user.id));
        connect(
            row, &ContactListItem::tapped, this, [this, user] { emit userSelected(user); },
            Qt::QueuedConnection);
        l->addWidget(row);
    };

    header(app::tr(QStringLiteral("contact.groupChats")), int(groups.size()), groupsExpanded_, 0,
           [this] {
               groupsExpanded_ = !groupsExpanded_;
               render();
           });
    if (groupsExpanded_) {
        for (const ConversationModel& g : groups) {
            auto* row =
                new ContactListItem(g.name, g.avatarUrl, app::tr(QStringLiteral("im.groupTag")),
                                    g.id == selectedGroupId_, host);
            setFocusKey(row, QStringLiteral("group/%1").arg(g.id));
            connect(
                row, &ContactListItem::tapped, this, [this, g] { emit groupSelected(g); },
                Qt::QueuedConnection);
            l->addWidget(row);
        }
    }
    header(app::tr(QStringLiteral("contact.contacts")), int(state.users.size()), contactsExpanded_,
           0, [this] {
               contactsExpanded_ = !contactsExpanded_;
               render();
           });
    if (contactsExpanded_) {
        for (const contact_sections::DeptSection& s : contact_sections::wideSections(state)) {
            const QString key =
                s.unassigned ? QLatin1String(contact_sections::kUnassignedKey) : s.name;
            const QString title =
                s.unassigned ? app::tr(QStringLiteral("im.unassignedDept")) : s.name;
            const bool open = deptOpen(key);
            header(title, int(s.users.size()), open, ExpandableHeader::kNestedIndent, [this, key] {
                deptExpanded_[key] = !deptExpanded_.value(key, true);
                render();
            });
            if (open) {
                for (const ContactUserModel& u : s.users) userRow(u);
            }
        }
    }
    l->addStretch(1);

    replaceScrollContent(scroll_, host);
}

}  // namespace app
