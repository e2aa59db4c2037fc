#include "features/placeholders/placeholder_screens.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "core/navigation/root_navigator.h"
#include "engine/router/router.h"
#include "features/placeholders/placeholder_page.h"

namespace app::screens {

namespace {

constexpr std::chrono::milliseconds kProfileSheetFade{250};

QString argument(const char* name, const QString& value) {
    return QLatin1String(name) + QLatin1String(": ") + value;
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

QWidget* imPage(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("ImPage"));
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

QWidget* chatTripleLayout(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("ChatTripleLayout"));
}

QWidget* contactTripleLayout(engine::ProviderContainer&) {
    return new PlaceholderPage(QStringLiteral("ContactTripleLayout"));
}

QWidget* meetingRoomPage(engine::ProviderContainer&, qint64 meetingId, const QString& title,
                         const QString& code, const std::optional<QString>& password,
                         bool embedded) {
    return new PlaceholderPage(
        QStringLiteral("MeetingRoomPage"),
        {argument("meetingId", QString::number(meetingId)), argument("title", title),
         argument("code", code), argument("password", password.value_or(QStringLiteral("(none)"))),
         argument("embedded", boolText(embedded))});
}

void showProfileSheet(engine::ProviderContainer&) {
    engine::Router* router = mountedRootRouter();
    if (!router) return;
    auto* sheet = new PlaceholderPage(QStringLiteral("ProfileSheet"));
    auto* close = new QPushButton(QStringLiteral("\u00D7"), sheet);
    close->setObjectName(QStringLiteral("profileSheetClose"));
    close->setFlat(true);
    close->move(12, 12);
    QObject::connect(close, &QPushButton::clicked, router, [router] { router->pop(); });
    // Nothing waits for the sheet to close.
    router->pushPage(sheet, engine::Transition::fade(kProfileSheetFade, kProfileSheetFade));
}

}  // namespace app::screens
