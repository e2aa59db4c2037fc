#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/update/installer/install_layout.h"

namespace app {

// Everything the updater takes from the running system, so that tests install into folders of
// their own and start a script of their choice.
struct UpdateEnvironment {
    // Starts the script with its arguments without waiting; the error text when that fails.
    using ScriptStarter = std::function<std::optional<QString>(const QString& script, const QStringList& arguments)>;

    installer::HostKind host = installer::HostKind::Posix;
    QString exePath;     // native separators
    QString tempFolder;  // native separators; private to the user (see current())
    installer::LayoutEnvironment layoutEnvironment;
    qint64 pid = 0;
    // Posix packages carry a detached Ed25519 signature (zip path + ".sig"); this is the publisher's
    // public key, base64 of its 32 bytes. Empty: no key configured, nothing can be installed.
    QByteArray publisherKey;
    ScriptStarter startScript;

    // The running program. On Posix the working folder is in the user's cache folder rather than
    // the shared /tmp, where another user could swap staged files or the script.
    static UpdateEnvironment current();
};

}  // namespace app
