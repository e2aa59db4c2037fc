/*
 * Runs the update check and the download manager against a test server that can slow, cut, replace
 * or refuse a package, with the fixture recording what reaches the installer. A test publishes a
 * version, often alters the served package, then calls start(), which downloads and goes on to
 * install by itself. An entry in installs_ therefore marks a finished download, and installing()
 * turning false marks the end of the clean-up after it. Server counters and the list of files in
 * the temp folder show what happened on the wire and on disk. Tests that loop over cases clear or
 * rebuild this state, so that a wait cannot end on an earlier case's result.
 */
#include <QFileInfo>

#include "core/i18n/i18n.h"
#include "tests/integration/app_update/update_fixture.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

class UpdateDownloadTest : public UpdateFixture {
protected:
    // Every progress value the manager reported, in order.
    void recordProgress() {
        // The manager is both sender and context, so the connection ends with it: a test that
        // builds a new manager has to call this again, and before start() to catch the first
        // values.
        QObject::connect(manager_.get(), &UpdateDownloadManager::changed, manager_.get(),
                         [this] { progress_.push_back(manager_->progress()); });
    }
    // One entry per changed signal, so equal values can follow one another.
    std::vector<double> progress_;
};

// Covers the three answers of a check: nothing newer, an offer, and a failure. Publishing the
// running build itself counts as nothing newer.
TEST_F(UpdateDownloadTest, ChecksTheServerForThisPlatformAgainstTheRunningBuild) {
    EXPECT_EQ(await(service_->check()), UpdateCheck{});  // nothing published

    const AppVersionInfo newer = publish(87);
    const UpdateCheck offered = await(service_->check());
    ASSERT_TRUE(offered.info);
    EXPECT_EQ(*offered.info, newer);
    // The last request in the server's log belongs to the check just awaited.
    const testserver::RestRequest& request = server_.requests().back();
    EXPECT_EQ(request.routePath, QStringLiteral("/app/version/latest"));
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("platform")), UpdateService::platformName());

    publish(kRunningBuild);
    EXPECT_EQ(await(service_->check()), UpdateCheck{});

    server_.script(QStringLiteral("GET"), QStringLiteral("/app/version/latest"),
                   testserver::Script::status(502));
    // The second field tells a failed check from an up-to-date one, as neither carries version
    // info.
    EXPECT_EQ(await(service_->check()), (UpdateCheck{std::nullopt, true}));
}

TEST_F(UpdateDownloadTest, DownloadsWithProgressIntoTheTempFolderThenInstalls) {
    recordProgress();
    // Qt reports progress at most every 100 ms, so the package takes a while to stream in.
    const AppVersionInfo info = publish(87, 64 * 1024, 16, 40);
    installResult_ = {true, std::nullopt};
    manager_->start(info);
    // start() switches the state before it returns, which lets other tests wait for downloading()
    // to turn false without passing too early.
    EXPECT_TRUE(manager_->downloading());
    ASSERT_TRUE(waitUntil([&] { return !installs_.empty(); }));

    const QString expected = QDir(temp_.path()).filePath(QStringLiteral("quenlo_update_87.zip"));
    EXPECT_EQ(installs_, std::vector<QString>{expected});
    EXPECT_EQ(installedBytes_, server_.updateApi().package().bytes);
    EXPECT_EQ(manager_->savePath(), expected);
    EXPECT_TRUE(manager_->lastInstallAt());
    EXPECT_EQ(exits_, 1);  // the installer took over

    std::vector<double> partial;
    for (double p : progress_)
        if (p > 0 && p < 1) partial.push_back(p);
    // Only feeds the failure message below.
    std::string seen;
    for (double p : progress_) seen += std::to_string(p) + " ";
    // Sixteen pieces 40 ms apart take about 600 ms, enough for several reports at one per 100 ms;
    // two are asked for to leave slack on a slow machine.
    EXPECT_GE(partial.size(), 2u) << "progress arrives while the package streams in: " << seen;
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    EXPECT_DOUBLE_EQ(progress_.back(), 1.0);
}

#ifndef Q_OS_WIN
TEST_F(UpdateDownloadTest, ThePackageWaitsInAFolderOfTheUsersOwn) {
    // A folder someone else could read or plant in is refused; a missing one is made private.
    QDir(temp_.path()).mkdir(QStringLiteral("open"));
    QFile::setPermissions(temp_.filePath(QStringLiteral("open")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The first folder exists and others can read and enter it; the second is missing together
    // with its parent. In both rows the download completes, and afterwards the folder itself has
    // no permission left for group or others.
    for (const QString& folder : {QStringLiteral("open"), QStringLiteral("new/inner")}) {
        SCOPED_TRACE(folder.toStdString());
        installs_.clear();
        UpdateDownloadManager::Environment environment = makeEnvironment();
        // The folder is part of the environment a manager is built from, so each row builds its
        // own manager rather than using manager_.
        environment.tempDir = temp_.filePath(folder);
        UpdateDownloadManager manager(environment);
        installResult_ = {true, std::nullopt};
        manager.start(publish(88));
        ASSERT_TRUE(waitUntil([&] { return !installs_.empty(); }));
        const QFileInfo info(environment.tempDir);
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                        QFileDevice::WriteGroup | QFileDevice::WriteOther |
                                        QFileDevice::ExeGroup | QFileDevice::ExeOther),
                  QFileDevice::Permissions{});
    }
}

// Without Authenticode the installer checks the detached signature served beside the package; a
// missing one still reaches the installer, which refuses the package itself.
TEST_F(UpdateDownloadTest, FetchesThePackagesSignatureBesideIt) {
    const std::optional<QByteArray> cases[] = {QByteArray(64, 's'), std::nullopt};
    // A new version per row gives each package its own file name, so the rows do not meet on disk.
    int version = 87;
    for (const std::optional<QByteArray>& signature : cases) {
        SCOPED_TRACE(signature ? "signature served" : "no signature");
        installs_.clear();
        server_.updateApi().setSignature(signature);
        const AppVersionInfo info = publish(version++);
        installResult_ = {false, QStringLiteral("refused")};
        manager_->start(info);
        // The package is deleted only after the installer has answered, so waiting for installs_
        // alone would race with the file check below.
        ASSERT_TRUE(waitUntil([&] { return !installs_.empty() && !manager_->installing(); }));
        EXPECT_EQ(installedSignature_, signature);
        // A refused package goes, and its signature with it.
        EXPECT_FALSE(QFileInfo::exists(installs_.back() + QStringLiteral(".sig")));
    }
    // One request per row for each of the two files: a missing signature is not asked for again.
    EXPECT_EQ(server_.updateApi().signatureRequests(), 2);
    EXPECT_EQ(server_.updateApi().packageRequests(), 2);
}
#endif

// The pieces take about 300 ms, so Qt reports several times during the transfer and a made-up
// share would be among the recorded values.
TEST_F(UpdateDownloadTest, WithoutATotalTheProgressStaysZeroUntilTheEnd) {
    recordProgress();
    AppVersionInfo info = publish(87, 32 * 1024, 8, 40);
    // publish() has already set the package, so the test changes a copy and hands it back before
    // the download starts.
    testserver::UpdateApi::Package package = server_.updateApi().package();
    package.sendLength = false;
    server_.updateApi().setPackage(package);
    manager_->start(info);
    ASSERT_TRUE(waitUntil([&] { return !installs_.empty(); }));
    EXPECT_EQ(installedBytes_, package.bytes);
    // No share is known before the end, when the received size becomes the total.
    for (double p : progress_) EXPECT_TRUE(p == 0.0 || p == 1.0) << p;
}

// The installer's own message is shown when there is one; a missing or empty message falls back to
// the general text.
TEST_F(UpdateDownloadTest, AFailedInstallDeletesThePackageSoARetryDownloadsAgain) {
    struct Case {
        std::optional<QString> message;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("signature does not verify"), QStringLiteral("signature does not verify")},
        {std::nullopt, app::tr(QStringLiteral("update.startFailed"))},
        {QString(), app::tr(QStringLiteral("update.startFailed"))},
    };
    const AppVersionInfo info = publish(87);
    int requests = 0;
    for (const Case& c : cases) {
        installResult_ = {false, c.message};
        // installs_ is not cleared between rows, so the wait compares with its size before this
        // attempt.
        const size_t before = installs_.size();
        manager_->start(info);
        ASSERT_TRUE(waitUntil([&] { return installs_.size() > before && !manager_->installing(); }));
        // Exactly one more request per attempt: the refused file is gone and cannot be used again.
        EXPECT_EQ(server_.updateApi().packageRequests(), ++requests);
        EXPECT_EQ(manager_->error(), c.shown);
        EXPECT_FALSE(manager_->downloaded());
        EXPECT_FALSE(manager_->downloading());
        // savePath() still names the file after its deletion, which is what makes this check
        // possible.
        EXPECT_FALSE(QFileInfo::exists(*manager_->savePath()));
    }
    // The application quits only when an installer has taken over, and none did here.
    EXPECT_EQ(exits_, 0);
}

TEST_F(UpdateDownloadTest, OneDownloadAtATime) {
    const AppVersionInfo first = publish(87, 64 * 1024, 16, 30);
    manager_->start(first);
    manager_->start(first);  // the same version again: nothing new
    // Two calls to start() but one request. Waiting for it also makes sure that the first transfer
    // has reached the server before it is replaced.
    ASSERT_TRUE(waitUntil([&] { return server_.updateApi().packageRequests() == 1; }));

    // Another version replaces the running download instead of racing it.
    AppVersionInfo second = publish(88, 16 * 1024);
    manager_->start(second);
    ASSERT_TRUE(waitUntil([&] { return !installs_.empty() && !manager_->installing(); }));
    // Leaves time for a stray install of the replaced version to show up before the count is
    // checked.
    QTest::qWait(100);
    EXPECT_EQ(installs_.size(), 1u);
    EXPECT_TRUE(installs_.front().endsWith(QStringLiteral("quenlo_update_88.zip")));
    EXPECT_EQ(manager_->info()->versionCode, 88);
    EXPECT_EQ(server_.updateApi().packageRequests(), 2);
    // The server learns of the dropped connection later than the client, hence a wait and not a
    // plain check.
    EXPECT_TRUE(waitUntil([&] { return server_.updateApi().abortedPackageTransfers() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(QDir(temp_.path()).filePath(QStringLiteral("quenlo_update_87.zip"))));
}

TEST_F(UpdateDownloadTest, CancelReturnsToIdleAndLeavesNoFileBehind) {
    const AppVersionInfo info = publish(87, 64 * 1024, 32, 30);
    manager_->start(info);
    ASSERT_TRUE(waitUntil([&] { return manager_->progress() > 0.1; }));
    manager_->cancel();
    // The manager is idle as soon as cancel() returns; the closing of the connection and the file
    // clean-up are checked after the wait below.
    EXPECT_FALSE(manager_->downloading());
    EXPECT_FALSE(manager_->error());
    EXPECT_EQ(manager_->progress(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return server_.updateApi().abortedPackageTransfers() == 1; }));
    QTest::qWait(50);
    EXPECT_TRUE(installs_.empty());
    EXPECT_EQ(tempEntries(), QStringList()) << "no partial package, no temporary file";

    manager_->start(info);  // and it can start over
    ASSERT_TRUE(waitUntil([&] { return !installs_.empty(); }));
    EXPECT_EQ(installedBytes_, server_.updateApi().package().bytes);
}

// A connection that breaks mid-package is taken up again where it stopped: a range request for
// the rest, or the whole file again from a server without ranges. The package arrives whole.
TEST_F(UpdateDownloadTest, ABrokenTransferIsResumed) {
    // The cut falls after 24 of 64 KiB, at a share of 0.375. The second request then asks for
    // "bytes=24576-", and a server with ranges has 40 KiB left to send.
    constexpr qsizetype kCut = 24 * 1024;
    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "server with ranges" : "server without ranges");
        manager_ = makeManager();
        installs_.clear();
        progress_.clear();
        recordProgress();
        installResult_ = {true, std::nullopt};  // the package stays where it was downloaded
        // The server's counter runs on across both rows, so each row compares with its own
        // starting value.
        const int requestsBefore = server_.updateApi().packageRequests();
        const AppVersionInfo info = publish(ranges ? 87 : 88, 64 * 1024, 16, 20);
        testserver::UpdateApi::Package package = server_.updateApi().package();
        package.ranges = ranges;
        package.breakAfter = kCut;
        server_.updateApi().setPackage(package);

        manager_->start(info);
        ASSERT_TRUE(waitUntil([&] { return !installs_.empty(); }, 10s));
        EXPECT_EQ(installedBytes_, package.bytes);
        EXPECT_FALSE(manager_->error());
        // Fatal on purpose: the index two from the end below needs both requests to be there. The
        // first of them carries no range.
        ASSERT_EQ(server_.updateApi().packageRequests(), requestsBefore + 2);
        const QList<QByteArray>& asked = server_.updateApi().packageRanges();
        EXPECT_EQ(asked.at(asked.size() - 2), QByteArray());
        EXPECT_EQ(asked.back(), "bytes=" + QByteArray::number(kCut) + "-");
        // Without ranges the file starts over from byte 0, so the share may drop and only its
        // final value is checked.
        if (ranges) {
            // What had arrived counts: the share never fell back.
            EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
        }
        EXPECT_DOUBLE_EQ(progress_.back(), 1.0);
        EXPECT_EQ(tempEntries(), QStringList{QFileInfo(installs_.back()).fileName()})
            << "no partial file left";
        // A successful install leaves the package in place; it would otherwise appear in the next
        // row's folder listing.
        QFile::remove(installs_.back());
    }
}

// The package changes on the server between a broken transfer and its resumption: what arrives is
// the new file whole, never the start of the old one joined to the rest of the new one.
TEST_F(UpdateDownloadTest, AResumedTransferNeverJoinsTwoVersionsOfThePackage) {
    constexpr qsizetype kCut = 24 * 1024;
    struct Case {
        const char* name;
        bool sendEtag;
        bool honoursIfRange;
    };
    // In the first row the server sees that the version named in If-Range no longer matches and
    // sends the whole new file. In the second it sends the requested rest regardless, so the
    // manager has to notice the change from the reply. In the third there is no ETag to compare at
    // all.
    const Case cases[] = {{"server honours If-Range", true, true},
                          {"server ignores If-Range", true, false},
                          {"server names no version", false, true}};
    int version = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_ = makeManager();
        installs_.clear();
        installResult_ = {true, std::nullopt};
        const AppVersionInfo info = publish(version++, 64 * 1024);
        testserver::UpdateApi::Package package = server_.updateApi().package();
        QByteArray replacement = package.bytes;
        // Inverting the bits keeps the length but changes every byte, so a mixed file would have
        // the right size and still fail the comparison, even with a single old byte in it.
        for (char& byte : replacement) byte = char(~byte);
        package.breakAfter = kCut;
        package.replacedAfterBreak = replacement;
        package.sendEtag = c.sendEtag;
        package.honoursIfRange = c.honoursIfRange;
        server_.updateApi().setPackage(package);

        manager_->start(info);
        ASSERT_TRUE(waitUntil([&] { return !installs_.empty(); }, 10s));
        // Compared inside EXPECT_TRUE, so a failure does not print two arrays of 64 KiB.
        EXPECT_TRUE(installedBytes_ == replacement) << "the installed file mixes two versions";
        QFile::remove(installs_.back());
    }
}

#ifndef Q_OS_WIN
// The temp folder may be shared: a link planted at the partial file's name is not followed, and
// the package is the user's only.
TEST_F(UpdateDownloadTest, APlantedPartialFileIsNotWrittenThrough) {
    const AppVersionInfo info = publish(89);
    const QString victim = QDir(temp_.path()).filePath(QStringLiteral("victim"));
    {
        // The inner scope closes the file, so its text is on disk before the link to it is made.
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The partial file is named after the package with ".part" added, so the link has to use
    // exactly this name to be in the way.
    const QString part = QDir(temp_.path()).filePath(QStringLiteral("quenlo_update_89.zip.part"));
    ASSERT_TRUE(QFile::link(victim, part));
    installResult_ = {true, std::nullopt};

    manager_->start(info);
    ASSERT_TRUE(waitUntil([&] { return !installs_.empty(); }, 10s));
    EXPECT_EQ(installedBytes_, server_.updateApi().package().bytes);
    EXPECT_EQ(readFile(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(installs_.back()).isSymLink());
    // In Qt's permission flags this mask covers read, write and execute for group and others.
    EXPECT_EQ(QFileInfo(installs_.back()).permissions() & 0x0077, QFileDevice::Permissions())
        << "neither group nor others may touch the package";
}
#endif

TEST_F(UpdateDownloadTest, FailedDownloadsReportAndLeaveNoFile) {
    struct Case {
        const char* name;
        int httpStatus;
        int intervalMs;  // between chunks; longer than the stall limit times out
        // Every transfer breaks at the same byte, and the server knows no ranges: each attempt
        // starts over and gets no further.
        bool cutEveryTransfer = false;
    };
    // Three ways to fail, one message: an error status, a gap of 2000 ms against a stall limit of
    // 300 ms, and a cut at 3 of 8 KiB that restarts from zero each time. The last row also shows
    // that the attempts come to an end.
    const Case cases[] = {{"missing package", 404, 0},
                          {"stalled transfer", 200, 2000},
                          {"every transfer cut at the same byte", 200, 0, true}};
    for (const Case& c : cases) {
        // Set before makeManager(), so that the new manager works with the short limit.
        stallTimeout_ = 300ms;
        manager_ = makeManager();
        const AppVersionInfo info = publish(87, 8 * 1024, 4, c.intervalMs);
        testserver::UpdateApi::Package package = server_.updateApi().package();
        package.httpStatus = c.httpStatus;
        if (c.cutEveryTransfer) {
            package.ranges = false;
            package.breakAfter = 3 * 1024;
            package.breakEveryTransfer = true;
        }
        server_.updateApi().setPackage(package);
        manager_->start(info);
        ASSERT_TRUE(waitUntil([&] { return !manager_->downloading(); }, 5s)) << c.name;
        EXPECT_EQ(manager_->error(), app::tr(QStringLiteral("update.downloadFailed"))) << c.name;
        EXPECT_FALSE(manager_->downloaded()) << c.name;
        EXPECT_TRUE(installs_.empty()) << c.name;
        EXPECT_EQ(tempEntries(), QStringList()) << c.name;
    }
}

TEST_F(UpdateDownloadTest, RefusesAPlainHttpPackageFromAnHttpsServer) {
    const AppVersionInfo info = publish(87);
    // The package link was published with the test server's plain http address; only the server's
    // base address becomes https. The refusal comes within start(), before a request is sent.
    serverBase_ = QStringLiteral("https://chat.example.com/api/v1");
    manager_->start(info);
    EXPECT_FALSE(manager_->downloading());
    EXPECT_EQ(manager_->error(), app::tr(QStringLiteral("update.insecureDownload")));
    // Gives a stray request time to reach the server, so that the zero below means something.
    QTest::qWait(50);
    EXPECT_EQ(server_.updateApi().packageRequests(), 0);
}

TEST_F(UpdateDownloadTest, InstallNeedsTheDownloadedPackageOfThatVersion) {
    // Keeps the install that start() triggers running long enough for the second call below to
    // meet it.
    installHold_ = 50ms;
    const AppVersionInfo info = publish(87);
    AppVersionInfo other = info;
    other.versionCode = 88;
    EXPECT_FALSE(await(manager_->install(info)));  // nothing downloaded

    installResult_ = {true, std::nullopt};
    manager_->start(info);
    ASSERT_TRUE(waitUntil([&] { return manager_->downloaded(); }));
    EXPECT_FALSE(await(manager_->install(info))) << "an install already runs";
    ASSERT_TRUE(waitUntil([&] { return exits_ == 1; }));
    // The package on disk is version 87, so asking for 88 is turned down even though a download is
    // complete.
    EXPECT_FALSE(await(manager_->install(other)));

    // The package went missing from the temp folder: back to idle, without an error.
    QFile::remove(*manager_->savePath());
    EXPECT_FALSE(await(manager_->install(info)));
    EXPECT_FALSE(manager_->downloaded());
    EXPECT_FALSE(manager_->error());
    // Only the install begun by start() reached the installer; the four direct calls were turned
    // down before it.
    EXPECT_EQ(installs_.size(), 1u);
}

}  // namespace
}  // namespace app::testing
