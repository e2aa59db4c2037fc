// quenlo_test_server --port 8765 [--demo] [--large] [--sfu-url U --sfu-key K --sfu-secret S]
//                    [--hls-dir D]
#include "test_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

// Returns 2 for a bad port, 1 when the port cannot be opened, and otherwise the event loop's own
// result. Settings and data are put into the server before it listens.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenlo_test_server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("In-memory organisation server for tests and demos."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0: any)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Load the demo organisation."));
    const QCommandLineOption largeOption(
        QStringLiteral("large"),
        QStringLiteral("Load the demo plus 1,000 conversations and 100,000 messages."));
    // The media server's settings; each falls back to SFU_URL, SFU_API_KEY, SFU_API_SECRET.
    const QCommandLineOption sfuUrlOption(QStringLiteral("sfu-url"),
                                          QStringLiteral("Media server address (ws://...)."),
                                          QStringLiteral("url"));
    const QCommandLineOption sfuKeyOption(
        QStringLiteral("sfu-key"), QStringLiteral("Media server API key."), QStringLiteral("key"));
    const QCommandLineOption sfuSecretOption(QStringLiteral("sfu-secret"),
                                             QStringLiteral("Media server API secret."),
                                             QStringLiteral("secret"));
    // The meetings' live stream; falls back to QUENLO_TEST_HLS_DIR, then the build's own.
    const QCommandLineOption hlsDirOption(
        QStringLiteral("hls-dir"), QStringLiteral("Folder of the looped live HLS stream."),
        QStringLiteral("dir"));
    parser.addOptions({portOption, demoOption, largeOption, sfuUrlOption, sfuKeyOption,
                       sfuSecretOption, hlsDirOption});
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The text may be no number, or a number that fits a uint but not a port. Without the range
    // test the quint16 cast below would turn 65536 into 0, which asks for any free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "invalid --port\n");
        return 2;
    }

    testserver::TestServer server;
    // The environment comes first and the command line overrides it field by field. The test is
    // isSet, so an option given with an empty value blanks the one from the environment.
    testserver::MediaRoomSettings media = testserver::MediaRoomSettings::fromEnvironment();
    if (parser.isSet(sfuUrlOption)) media.url = parser.value(sfuUrlOption);
    if (parser.isSet(sfuKeyOption)) media.apiKey = parser.value(sfuKeyOption);
    if (parser.isSet(sfuSecretOption)) media.apiSecret = parser.value(sfuSecretOption);
    server.setMediaRoom(media);
    // Without the option, the folder chosen at construction stays.
    if (parser.isSet(hlsDirOption)) server.setLiveStreamDir(parser.value(hlsDirOption));
    // Only a notice: the server still starts, and everything but the media room can be used.
    if (!media.isComplete())
        std::fprintf(stderr, "no media server given: join replies carry no media room\n");
    QElapsedTimer loadTime;
    loadTime.start();
    // --large wins when both options are given.
    if (parser.isSet(largeOption))
        server.loadLargeData();
    else
        server.loadDemoData();  // the demo is the default; --demo states it explicitly
    const qint64 loadMs = loadTime.elapsed();

    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::fprintf(stderr, "data loaded in %lld ms\n", static_cast<long long>(loadMs));
    std::printf("listening on %s\n", qPrintable(server.hostWithPort()));
    // Output to a pipe is buffered, and exec does not return while the server runs. Without the
    // flush, a program waiting for this line to learn the address might never get it. Notices go
    // to stderr, so stdout carries this line alone.
    std::fflush(stdout);
    return app.exec();
}
