#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace app {

// Opens the system's sound settings. Which program that is depends on the desktop; where none is
// installed there is nothing to open and the device test page shows no such button.
class SoundSettingsLauncher {
public:
    struct Command {
        QString program;
        QStringList arguments;
        friend bool operator==(const Command&, const Command&) = default;
    };
    // Finds an executable by name on the search path ("" when missing).
    using Finder = std::function<QString(const QString& name)>;
    using Starter = std::function<bool(const Command&)>;

    // The first sound-settings program that |find| knows, in order of preference.
    static std::optional<Command> find(const Finder& find);
    // On the search path, started detached.
    static SoundSettingsLauncher system();

    SoundSettingsLauncher(std::optional<Command> command, Starter start);

    bool isAvailable() const { return command_.has_value(); }
    const std::optional<Command>& command() const { return command_; }
    // False when there is nothing to open or it did not start.
    bool open() const;

private:
    std::optional<Command> command_;
    Starter start_;
};

}  // namespace app
