#include "shared/widgets/media_saver.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QScopedPointer>
#include <QUrl>
#include <stdexcept>

#include "core/navigation/root_navigator.h"
#include "core/network/dio_client.h"
#include "core/utils/safe_file_name.h"
#include "engine/async/next_signal.h"

namespace app {

namespace {

MediaSaver::PathChooser& chooserOverride() {
    static MediaSaver::PathChooser chooser;
    return chooser;
}

QString dialogFilter(const QString& filter) {
    if (filter.isEmpty()) return {};
    return QStringLiteral("%1 (%2)").arg(filter.mid(2), filter);
}

// The system save dialog, shown window-modal without a nested event loop.
QCoro::Task<QString> choosePath(QString suggestedName, QString filter) {
    QWidget* parent = rootNavigatorContext();
    if (!parent) parent = QApplication::activeWindow();
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    const QString nameFilter = dialogFilter(filter);
    if (!nameFilter.isEmpty()) dialog->setNameFilter(nameFilter);
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    // Ends too when the dialog goes with its window.
    const int result =
        (co_await engine::nextSignal(dialog, &QDialog::finished)).value_or(QDialog::Rejected);
    QString path;
    if (guard) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().constFirst();
        dialog->deleteLater();
    }
    co_return path;
}

}  // namespace

QString MediaSaver::filterFor(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName.size() - 1) return {};
    return QStringLiteral("*.") + fileName.mid(dot + 1);
}

void MediaSaver::setPathChooserForTesting(PathChooser chooser) {
    chooserOverride() = std::move(chooser);
}

QCoro::Task<std::optional<QString>> MediaSaver::saveFromUrl(const QString& url,
                                                            const QString& fileName) {
    // Copies: the caller's texts may not outlive the dialog.
    const QString source = url;
    const QString suggested = SafeFileName::sanitize(fileName);
    const QString filter = filterFor(suggested);

    QString path;
    if (chooserOverride()) {
        path = chooserOverride()(suggested, filter);
    } else {
        path = co_await choosePath(suggested, filter);
    }
    if (path.isEmpty()) co_return std::nullopt;

    const QUrl parsed(source);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw std::runtime_error("unsupported address: " + source.toStdString());

    // A plain client: no base address, and no session token sent to wherever the URL points.
    // Deleted from the event loop: this coroutine resumes inside the reply's finished signal.
    const QScopedPointer<HttpClient, QScopedPointerDeleteLater> client(new HttpClient(HttpClient::Settings{}));
    co_await client->download(source, path);
    co_return std::optional<QString>(path);
}

}  // namespace app
