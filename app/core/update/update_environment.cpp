/*
 * Collects what the updater needs from the running process: host kind, working folder, program
 * path, layout variables, process id, publisher key and a way to start the update script. The
 * platform is chosen at compile time, so a build contains one way of starting it. current() just
 * fills the structure and stores startDetachedScript as a callback; no script runs until a caller
 * invokes it.
 */
#include "core/update/update_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include "core/storage/own_folders.h"

#ifdef Q_OS_WIN
#include "core/update/installer/updater_script.h"
#include "core/update/installer/win32/detached_process.h"
#endif

#ifndef QUENLO_UPDATE_PUBLISHER_KEY
#define QUENLO_UPDATE_PUBLISHER_KEY ""
#endif

namespace app {
namespace {

// A variable that is set but empty comes back as an empty string, not as none.
std::optional<std::string> environmentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name).toStdString();
}

std::optional<QString> startDetachedScript(const QString& script, const QStringList& arguments) {
#ifdef Q_OS_WIN
    std::vector<std::string> values;
    for (const QString& argument : arguments) values.push_back(argument.toStdString());
    const auto line = installer::UpdaterScript::windowsCommandLine(script.toStdString(), values);
    if (!line.text) return QString::fromStdString(line.error);
    if (const auto failure = installer::DetachedProcess::startCommandInterpreter(*line.text)) {
        return QString::fromStdString(failure->message);
    }
    return std::nullopt;
#else
    // The script path goes first, so sh runs that file and passes the rest on: with arguments a
    // and b, the script sees them as $1 and $2.
    QStringList shellArguments{script};
    shellArguments += arguments;
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), shellArguments, QStringLiteral("/"))) {
        return QStringLiteral("cannot start /bin/sh");
    }
    return std::nullopt;
#endif
}

}  // namespace

UpdateEnvironment UpdateEnvironment::current() {
    UpdateEnvironment env;
#ifdef Q_OS_WIN
    env.host = installer::HostKind::Windows;
    env.tempFolder = QDir::toNativeSeparators(QDir::tempPath());
#else
    env.host = installer::HostKind::Posix;
    env.tempFolder = OwnFolders::updateFolder();
#endif
    env.exePath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    env.layoutEnvironment = {environmentValue("LOCALAPPDATA"), environmentValue("XDG_DATA_HOME"), environmentValue("HOME")};
    env.pid = QCoreApplication::applicationPid();
    env.publisherKey = QByteArray(QUENLO_UPDATE_PUBLISHER_KEY);
    env.startScript = &startDetachedScript;
    return env;
}

}  // namespace app
