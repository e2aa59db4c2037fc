#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace engine {
class ProviderContainer;
}

namespace app::screens {

// The screens the router and the main shell show that other features build. Each builder is the
// one place its screen is created; until the feature lands it shows a PlaceholderPage with the
// screen's name and arguments. All are built for |container|'s engine.

// Branch pages.
QWidget* imPage(engine::ProviderContainer& container);           // "/im", narrow conversation list
QWidget* contactPage(engine::ProviderContainer& container);      // "/contact", narrow contacts
QWidget* meetingListPage(engine::ProviderContainer& container);  // "/meeting"
QWidget* profilePage(engine::ProviderContainer& container);      // "/profile", narrow layout only

// Top-level pages.
QWidget* lockPage(engine::ProviderContainer& container);  // "/lock"
QWidget* callPage(engine::ProviderContainer& container);  // "/call"

// The wide layout's content for branches 0 and 1.
QWidget* chatTripleLayout(engine::ProviderContainer& container);
QWidget* contactTripleLayout(engine::ProviderContainer& container);

// The meeting room; embedded inside the main shell, or a page of its own.
QWidget* meetingRoomPage(engine::ProviderContainer& container, qint64 meetingId,
                         const QString& title, const QString& code,
                         const std::optional<QString>& password, bool embedded);

// Opens the profile sheet over the whole window, on the root navigator.
void showProfileSheet(engine::ProviderContainer& container);

}  // namespace app::screens
