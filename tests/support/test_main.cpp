#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUENLO_SOURCE_DIR")) qputenv("QUENLO_SOURCE_DIR", QUENLO_DEFAULT_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("QUENLO_BUILD_DIR")) qputenv("QUENLO_BUILD_DIR", QUENLO_DEFAULT_BUILD_DIR);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("QuenloTests");
    QCoreApplication::setApplicationName("quenlo-tests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
