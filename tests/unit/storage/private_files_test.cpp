/*
 * Checks on a real file system that the private file helpers leave folders at 0700 and files at
 * 0600 or narrower, and how they treat symbolic links. Each test lays out files with exact modes
 * in a temporary folder, calls one or more helpers, and compares the modes and contents
 * afterwards. Where the umask matters it is set for a limited scope, so the result can be told
 * apart from what the process's defaults would give. The last test races a second thread against
 * the narrowing.
 */
#include "engine/storage/private_files.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace private_files = engine::private_files;
using private_files::LinkAtFolder;

// The mode bits of what lies at |path|, a link's own when it is one.
mode_t modeOf(const QString& path) {
    // lstat() looks at a link itself, where stat() would report the file it leads to.
    struct stat status {};
    // No check in these tests expects 07777, so a path that is missing shows up as a failed
    // comparison.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return 07777;
    // Drops the file type: a regular file's 0100644 becomes 0644.
    return status.st_mode & 07777;
}

void makeFile(const QString& path, mode_t mode, const QByteArray& bytes = "old") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The mode given at creation is cut by the umask, so it is set explicitly afterwards. Doing
    // this after the write also allows read-only modes such as 0400.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void makeFolderAs(const QString& path, mode_t mode) {
    // mkpath() also creates missing parents, but the mode below is applied to the last folder
    // alone. Tests that care about a parent's mode set it themselves.
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the process's umask for one case.
class UmaskScope {
public:
    // umask() returns the previous mask, which is kept for the destructor. The mask belongs to the
    // whole process, so the scope also affects other threads.
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    // A copy would put the old mask back a second time, possibly in the middle of another scope.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t old_;
};

class PrivateFilesTest : public ::testing::Test {
protected:
    QString at(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// Every folder that is made, or found wider, ends up 0700, whatever the umask allows; a umask can
// only take bits away.
TEST_F(PrivateFilesTest, FoldersAreMadeOrNarrowedToTheOwner) {
    struct Case {
        const char* name;
        mode_t umask;
        std::optional<mode_t> left;  // the folder's mode as an earlier run left it, below a 0755 one
        mode_t top, leaf;            // the modes afterwards
    };
    // Without a mode in the third column the helper creates both levels and both must be 0700.
    // With one, the parent stays at 0755 and the leaf loses bits but gains none: 0777 becomes
    // 0700, while 0500 stays 0500.
    const Case cases[] = {
        {"made anew under a umask of 0", 0, std::nullopt, 0700, 0700},
        {"made anew under the usual umask", 022, std::nullopt, 0700, 0700},
        {"made anew under a strict umask", 077, std::nullopt, 0700, 0700},
        {"left 0755 by an earlier run", 022, 0755, 0755, 0700},
        {"left 0777 under a umask of 0", 0, 0777, 0755, 0700},
        {"left 0750 under a strict umask", 077, 0750, 0755, 0700},
        {"left narrower than 0700", 022, 0500, 0755, 0500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also its folder's name, so no case sees the folders of another.
        const QString top = at(QString::fromLatin1(c.name));
        if (c.left) {
            makeFolderAs(top + "/leaf", *c.left);
            ::chmod(QFile::encodeName(top).constData(), 0755);
        }
        // Declared outside the block so that the result outlives the mask, which is restored
        // before the checks.
        bool made = false;
        {
            const UmaskScope mask(c.umask);
            made = private_files::makeFolder(top + "/leaf");
        }
        EXPECT_TRUE(made);
        EXPECT_EQ(modeOf(top), c.top) << "a folder found above is not the helper's to change";
        EXPECT_EQ(modeOf(top + "/leaf"), c.leaf);
    }
}

TEST_F(PrivateFilesTest, ALinkAtTheFolderIsRefusedUnlessItIsTheUsersMovedDataFolder) {
    const QString moved = at("moved");
    makeFolderAs(moved, 0755);
    const QString linked = at("linked");
    ASSERT_TRUE(QFile::link(moved, linked));

    // Refusing is the default. makeFolder() reports it as false, and ensureFolder() turns the same
    // refusal into an exception.
    EXPECT_FALSE(private_files::makeFolder(linked));
    EXPECT_THROW(private_files::ensureFolder(linked), std::runtime_error);
    EXPECT_EQ(modeOf(moved), 0755u) << "a refused link leaves where it leads alone";

    // Once following is asked for, the folder behind the link is narrowed from 0755 to 0700.
    EXPECT_TRUE(private_files::makeFolder(linked, LinkAtFolder::followed));
    EXPECT_EQ(modeOf(moved), 0700u);

    makeFile(at("plain"), 0600);
    EXPECT_FALSE(private_files::makeFolder(at("plain"))) << "a file in the folder's place";
    EXPECT_FALSE(private_files::makeFolder(at("plain/below")));
}

// What the client writes is 0600, new or replacing a file that an earlier run left wider, through
// QFile (appending, as the logs do) and QSaveFile (replacing, as the preferences and caches do).
TEST_F(PrivateFilesTest, WrittenFilesAreTheOwnersAlone) {
    struct Case {
        const char* name;
        mode_t umask;
        std::optional<mode_t> existing;  // none: no file yet
        mode_t after;
    };
    // A umask of 0200 takes the write bit from 0600 and leaves 0400. Writing still works in that
    // case, because permission was checked when the file was opened.
    const Case cases[] = {
        {"new under a umask of 0", 0, std::nullopt, 0600},
        {"new under the usual umask", 022, std::nullopt, 0600},
        {"new under a umask that takes the owner's write", 0200, std::nullopt, 0400},
        {"left 0644 by an earlier run", 022, 0644, 0600},
        {"left 0666 under a umask of 0", 0, 0666, 0600},
        {"left 0600", 022, 0600, 0600},
    };
    for (const bool saving : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(saving ? "QSaveFile, " : "QFile, ") + c.name);
            // The suffix keeps the two ways of writing apart, so the second pass does not find
            // files from the first.
            const QString path = at(QString::fromLatin1(c.name) + (saving ? ".saved" : ".appended"));
            if (c.existing) makeFile(path, *c.existing);
            // Lasts to the end of the iteration, so opening, writing and committing all run under
            // the case's mask.
            const UmaskScope mask(c.umask);
            if (saving) {
                QSaveFile file(path);
                ASSERT_TRUE(private_files::open(file));
                file.write("new");
                // commit() puts the finished file in place of the old one, so the contents are
                // "new" alone. The appending branch keeps what was there and ends with "oldnew".
                ASSERT_TRUE(file.commit());
                EXPECT_EQ(contentsOf(path), QByteArray("new"));
            } else {
                QFile file(path);
                ASSERT_TRUE(private_files::open(file, QIODevice::WriteOnly | QIODevice::Append));
                file.write("new");
                file.close();
                EXPECT_EQ(contentsOf(path), QByteArray(c.existing ? "oldnew" : "new"));
            }
            // Read after the commit or close, since QSaveFile gives the path its new file at that
            // point.
            EXPECT_EQ(modeOf(path), c.after);
        }
    }
}

TEST_F(PrivateFilesTest, ANewFileReplacesAPlantedLinkWithoutFollowingIt) {
    const QString victim = at("victim");
    makeFile(victim, 0644, "keep");
    const QString path = at("tone.wav");
    ASSERT_TRUE(QFile::link(victim, path));
    // With no bits masked, the 0600 expected below has to come from the helper itself.
    const UmaskScope mask(0);
    private_files::writeNewFile(path, "wave");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(contentsOf(path), QByteArray("wave"));
    EXPECT_EQ(modeOf(path), 0600u);
    // Opening the path in the ordinary way would have written through the link, so the linked
    // file's contents and mode are both compared.
    EXPECT_EQ(contentsOf(victim), QByteArray("keep"));
    EXPECT_EQ(modeOf(victim), 0644u);
}

// A tree that an earlier version left with the umask's modes: everything loses the group's and
// others' rights and keeps the owner's; links are neither changed nor followed.
TEST_F(PrivateFilesTest, ATreeLeftWiderIsNarrowedWithoutFollowingLinks) {
    const QString outside = at("outside");
    makeFolderAs(outside, 0755);
    makeFile(outside + "/theirs.txt", 0644);
    const QString root = at("Org");
    // This creates Org and App on the way but sets the mode of images alone, hence the two
    // explicit changes that follow.
    makeFolderAs(root + "/App/images", 0755);
    ::chmod(QFile::encodeName(root).constData(), 0755);
    ::chmod(QFile::encodeName(root + "/App").constData(), 0775);
    makeFile(root + "/App/preferences.json", 0644);
    makeFile(root + "/App/images/ab12", 0664);
    // A name with a leading dot is left out of a default QDir listing, so this catches a walk that
    // skips hidden entries.
    makeFile(root + "/App/.hidden", 0666);
    // The owner's execute bit has to survive: 0755 becomes 0700 and not 0600.
    makeFile(root + "/App/run.sh", 0755);
    makeFile(root + "/App/narrow", 0400);
    // One link leads to a folder and one to a file, both outside the tree, whose modes must be the
    // same afterwards.
    ASSERT_TRUE(QFile::link(outside, root + "/App/linked-folder"));
    ASSERT_TRUE(QFile::link(outside + "/theirs.txt", root + "/App/linked-file"));

    private_files::narrowTree(root);

    const struct {
        const char* path;
        mode_t mode;
    } expected[] = {
        {"Org", 0700},
        {"Org/App", 0700},
        {"Org/App/images", 0700},
        {"Org/App/preferences.json", 0600},
        {"Org/App/images/ab12", 0600},
        {"Org/App/.hidden", 0600},
        {"Org/App/run.sh", 0700},
        {"Org/App/narrow", 0400},
        {"outside", 0755},
        {"outside/theirs.txt", 0644},
    };
    for (const auto& e : expected) EXPECT_EQ(modeOf(at(e.path)), e.mode) << e.path;
    EXPECT_TRUE(QFileInfo(root + "/App/linked-folder").isSymLink());
    EXPECT_TRUE(private_files::narrow(at("nothing here"))) << "nothing to narrow is no failure";
}

// Whoever can write to a folder being narrowed may swap a link in between the look at a name and
// the change of its modes: the change reaches only what was looked at, never where a link leads.
TEST_F(PrivateFilesTest, ALinkSwappedInWhileNarrowingIsNotFollowed) {
    const QString victim = at("victim");
    makeFile(victim, 0644, "keep");
    const QString path = at("swapped");
    const QString aside = at("aside");
    makeFile(path, 0644);
    ASSERT_TRUE(QFile::link(victim, aside));
    const QByteArray pathName = QFile::encodeName(path);
    const QByteArray asideName = QFile::encodeName(aside);
    // Opened before the swapping starts, so the descriptor stays tied to the regular file
    // whichever name it has at the moment.
    const int file = ::open(pathName.constData(), O_RDONLY | O_CLOEXEC);
    // Fatal checks belong before the thread starts: returning from the test with an unjoined
    // std::thread would end the process.
    ASSERT_GE(file, 0);

    std::atomic<bool> done{false};
    // RENAME_EXCHANGE swaps the two names in one step, so the path exists at each moment, either
    // as the regular file or as the link to the victim.
    std::thread swapper([&] {
        while (!done.load())
            ::renameat2(AT_FDCWD, pathName.constData(), AT_FDCWD, asideName.constData(),
                        RENAME_EXCHANGE);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int rounds = 0;
    // Stops after a second, or earlier once the victim's mode has changed. Each round first widens
    // the regular file again through its descriptor, so that there is something to narrow.
    while (std::chrono::steady_clock::now() < until && modeOf(victim) == 0644u) {
        ::fchmod(file, 0644);
        // The result is ignored, because the path may be a link at that instant and either answer
        // is acceptable.
        private_files::narrow(path);
        ++rounds;
    }
    // Must come before join(), which would otherwise wait for a loop that does not end. The thread
    // uses locals by reference, so it has to be finished before they go away.
    done = true;
    swapper.join();
    ::close(file);
    EXPECT_EQ(modeOf(victim), 0644u) << "after " << rounds << " rounds";
    EXPECT_EQ(contentsOf(victim), QByteArray("keep"));
}

}  // namespace
