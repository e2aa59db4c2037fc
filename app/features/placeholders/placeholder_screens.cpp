/*
 * Creates the widgets for the app's screens, so callers depend on these functions rather than on
 * page classes. The conversation list, the chat page and the chat triple layout are real pages
 * built on the container; the other builders return a PlaceholderPage carrying a name and, for
 * some, the arguments as text. The two meeting forms add inputs and buttons to the placeholder's
 * own layout and report through callbacks. The profile sheet differs: it returns nothing and
 * pushes itself on the root router.
 */
#include "features/placeholders/placeholder_screens.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "core/navigation/root_navigator.h"
#include "engine/router/router.h"
#include "features/im/models/conversation_model.h"
#include "features/im/pages/chat_page.h"
#include "features/im/models/conversation_model.h"
#include "features/im/pages/chat_page.h"
#include "features/im/pages/chat_triple_layout.h"
#include "features/im/pages/im_page.h"
#include "features/placeholders/placeholder_page.h"

namespace app::screens {

namespace {

constexpr std::chrono::milliseconds kProfileSheetFade{250};

// Joins name and value for display: "meetingId" and "42" give "meetingId: 42". The name is read as
// Latin-1, so pass plain ASCII literals.
QString argument(const char* name, const QString& value) {
    return QLatin1String(name) + QLatin1String(": ") + value;
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

QWidget* imPage(engine::ProviderContainer& container) {
    return new ImPage(container);
}

QWidget* contactPage(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("ContactPage"));
}

QWidget* meetingListPage(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("MeetingListPage"));
}

QWidget* profilePage(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("ProfilePage"));
}

QWidget* lockPage(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("LockPage"));
}

QWidget* callPage(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("CallPage"));
}

QWidget* chatTripleLayout(engine::ProviderContainer& container) {
    return new ChatTripleLayout(container);
}

// The page shows the text CreateConversationPage, which differs from this function's name; search
// for both when replacing it.
QWidget* newConversationPage(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("CreateConversationPage"));
}

QWidget* contactTripleLayout(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("ContactTripleLayout"));
}

// A missing password is shown as "(none)", while a password that is present but empty leaves the
// text after "password: " blank, so the two cases can be told apart on screen.
QWidget* meetingRoomPage(engine::ProviderContainer&, qint64 meetingId, const QString& title,
                         const QString& code, const std::optional<QString>& password,
                         bool embedded) {
    return new PlaceholderPage(
        QStringLiteral("MeetingRoomPage"),
        {argument("meetingId", QString::number(meetingId)), argument("title", title),
         argument("code", code), argument("password", password.value_or(QStringLiteral("(none)"))),
         argument("embedded", boolText(embedded))});
}

QWidget* chatPage(engine::ProviderContainer& container, const ConversationModel& conversation) {
    return new ChatPage(container, conversation, false);
}

QWidget* joinMeetingForm(engine::ProviderContainer&, JoinMeetingCallback onJoin) {
    // Until the real form looks meetings up by code, the stand-in takes the meeting's fields as
    // typed and hands them on.
    auto* page = new PlaceholderPage(QStringLiteral("JoinMeetingForm"));
    // The cast yields null if the page's layout is of another kind. The inputs are then still
    // created as children of the page, but nothing places them, hence the checks before each
    // insert.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    auto field = [page, layout](const char* name, const QString& hint) {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(hint);
        // Inserting at count() - 1 puts the widget just before the layout's last item. With 3
        // items the first field lands at index 2 and the next at index 3, so fields keep their
        // call order and the last item stays last.
        if (layout) layout->insertWidget(layout->count() - 1, edit);
        return edit;
    };
    QLineEdit* id = field("joinMeetingId", QStringLiteral("meetingId"));
    QLineEdit* title = field("joinMeetingTitle", QStringLiteral("title"));
    QLineEdit* code = field("joinMeetingCode", QStringLiteral("code"));
    QLineEdit* password = field("joinMeetingPassword", QStringLiteral("password"));
    auto* join = new QPushButton(QStringLiteral("Join"), page);
    join->setObjectName(QStringLiteral("joinMeetingJoin"));
    if (layout) layout->insertWidget(layout->count() - 1, join);
    // The callback and the field pointers are captured by copy because this function returns
    // before any click. With the page as context, the connection ends together with the fields it
    // reads.
    QObject::connect(join, &QPushButton::clicked, page, [=] {
        if (!onJoin) return;
        const QString secret = password->text().trimmed();
        // An id that is empty, not a number or too large becomes 0, and " 42 " becomes 42. Title
        // and code go on exactly as typed, while a password of nothing but spaces counts as no
        // password.
        onJoin(id->text().trimmed().toLongLong(), title->text(), code->text(),
               secret.isEmpty() ? std::nullopt : std::optional<QString>(secret));
    });
    return page;
}

QWidget* createMeetingForm(engine::ProviderContainer&, std::function<void()> onCancel,
                           std::function<void()> onCreated) {
    auto* page = new PlaceholderPage(QStringLiteral("CreateMeetingForm"));
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), page);
    cancel->setObjectName(QStringLiteral("createMeetingCancel"));
    auto* create = new QPushButton(QStringLiteral("Create"), page);
    create->setObjectName(QStringLiteral("createMeetingCreate"));
    if (layout) {
        layout->insertWidget(layout->count() - 1, cancel);
        layout->insertWidget(layout->count() - 1, create);
    }
    // Calling an empty std::function throws, so a caller may leave out either callback and the
    // button then does nothing.
    QObject::connect(cancel, &QPushButton::clicked, page, [onCancel] { if (onCancel) onCancel(); });
    QObject::connect(create, &QPushButton::clicked, page, [onCreated] { if (onCreated) onCreated(); });
    return page;
}

void showProfileSheet(engine::ProviderContainer&) {
    engine::Router* router = mountedRootRouter();
    // Checked before the sheet is created, so without a mounted root router nothing is allocated
    // and the call has no effect.
    if (!router) return;
    auto* sheet = new PlaceholderPage(QStringLiteral("ProfileSheet"));
    auto* close = new QPushButton(QStringLiteral("\u00D7"), sheet);
    close->setObjectName(QStringLiteral("profileSheetClose"));
    close->setFlat(true);
    // The button is in no layout; it is placed by hand, 12 pixels from the sheet's top left
    // corner.
    close->move(12, 12);
    // The router is the context object, so the connection is dropped if the router is destroyed
    // and the captured pointer is not used afterwards.
    QObject::connect(close, &QPushButton::clicked, router, [router] { router->pop(); });
    // Nothing waits for the sheet to close.
    router->pushPage(sheet, engine::Transition::fade(kProfileSheetFade, kProfileSheetFade));
}

QWidget* groupSettingsPage(engine::ProviderContainer&, const ConversationModel& conversation) {
    return new PlaceholderPage(QStringLiteral("GroupSettingsPage"),
                               {argument("conversation", QString::number(conversation.id))});
}

void startCall(engine::ProviderContainer&, const QString&, qint64, const QString&, int) {}

}  // namespace app::screens
