/*
 * Finds a program that opens the system's sound settings and starts it on request. The search and
 * the start are passed in as functions, so the choice can be made without touching the system;
 * system() supplies the real ones. The search runs once, when the launcher is built, and its
 * result decides whether the launcher is available.
 */
#include "features/profile/services/sound_settings_launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace app {

namespace {

#if defined(Q_OS_WIN)
constexpr auto kWindowsSoundSettings = "ms-settings:sound";
#endif

}  // namespace

std::optional<SoundSettingsLauncher::Command> SoundSettingsLauncher::find(const Finder& find) {
#if defined(Q_OS_WIN)
    Q_UNUSED(find);
    // Here the program is a URI instead of an executable, which is why system() hands it to
    // openUrl; the finder is not needed.
    return Command{QLatin1String(kWindowsSoundSettings), {}};
#else
    // Fixed programs with fixed arguments: nothing of the user's input reaches the command.
    const Command candidates[] = {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
        {QStringLiteral("pavucontrol-qt"), {}},
        {QStringLiteral("pavucontrol"), {}},
    };
    for (const Command& c : candidates) {
        const QString path = find(c.program);
        // The found path replaces the bare name. With only pavucontrol installed, the first three
        // lookups are empty and the command is its path without arguments.
        if (!path.isEmpty()) return Command{path, c.arguments};
    }
    return std::nullopt;
#endif
}

SoundSettingsLauncher SoundSettingsLauncher::system() {
    return SoundSettingsLauncher(
        find([](const QString& name) { return QStandardPaths::findExecutable(name); }),
        [](const Command& c) {
#if defined(Q_OS_WIN)
            return QDesktopServices::openUrl(QUrl(c.program));
#else
            return QProcess::startDetached(c.program, c.arguments);
#endif
        });
}

SoundSettingsLauncher::SoundSettingsLauncher(std::optional<Command> command, Starter start)
    : command_(std::move(command)), start_(std::move(start)) {}

bool SoundSettingsLauncher::open() const {
    // Short-circuits, so a missing command or an empty starter gives false and is not called.
    return command_ && start_ && start_(*command_);
}

}  // namespace app
