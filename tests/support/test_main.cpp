#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/support/test_paths.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUENLO_SOURCE_DIR"))
        qputenv("QUENLO_SOURCE_DIR", testing_support::sourcePath("").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QUENLO_BUILD_DIR"))
        qputenv("QUENLO_BUILD_DIR", testing_support::buildPath("").toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("QuenloTests");
    QCoreApplication::setApplicationName("quenlo-tests");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The application ends as the client's does, through its event loop, which tells what waits
    // for the quit (downloads, say) to end.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    // What the cases left queued when their objects went (a page's result, a deferred delete, a
    // wait that ended with its sender) is delivered before the application goes, so that the
    // coroutines waiting on it finish rather than stay suspended for the leak check to find.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return result;
}
