/*
 * Checks the preference store from outside, mostly by writing through one store and opening a
 * second one on the same path to see what reached the disk. Setters return coroutine tasks: the
 * new value is readable from memory at once, while awaiting the task reports whether the save
 * succeeded. The fixtures give each test its own temporary folder, and a derived fixture puts a
 * regular file in the way so that saves fail until it is removed. Other tests plant damaged,
 * unreadable or newer files before opening, or use a store without a file.
 */
#include "engine/storage/preference_file.h"
#include "engine/storage/preference_store.h"
#include "engine/storage/preference_write_error.h"

#include "tests/support/await.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cfloat>
#include <limits>
#include <variant>

namespace {

using engine::PreferenceStore;
using engine::PreferenceWriteError;
using testing_support::await;

// waitFor() never returns from a task that throws, so failures are caught inside a coroutine.
QCoro::Task<std::optional<QString>> writeFailure(QCoro::Task<void> task) {
    try {
        // A task is move-only, so it has to be moved into the await. An exception of another type
        // is not caught here and leaves through the returned task.
        co_await std::move(task);
    } catch (const PreferenceWriteError& error) {
        co_return QString::fromStdString(error.what());
    }
    co_return std::nullopt;
}

// A file that cannot be opened gives the same empty array as a file without bytes.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertions need a void function, and a failed one returns from this helper while the calling
// test runs on. The file is closed when the helper returns, so the bytes are on disk before a
// store opens it.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class PreferenceStoreTest : public ::testing::Test {
protected:
    // Not virtual: a derived fixture that declares its own path() hides this one but does not
    // change what open() below uses.
    QString path() const { return dir_.filePath(QStringLiteral("preferences.json")); }
    std::shared_ptr<PreferenceStore> open() const { return await(PreferenceStore::open(path())); }

    QTemporaryDir dir_;
};

using Value = std::variant<QString, bool, double>;

// The alternative held in the value decides which setter and getter are used. The literal's type
// picks it, which is why whole numbers in the tables are written as 7.0 or 1280.0.
struct Entry {
    QString key;
    Value value;
};

// This is a plain function, not a coroutine: the setter runs during the call and its task is
// handed straight to the caller to await.
QCoro::Task<void> store(PreferenceStore& preferences, const Entry& entry) {
    if (const auto* text = std::get_if<QString>(&entry.value)) return preferences.setString(entry.key, *text);
    if (const auto* flag = std::get_if<bool>(&entry.value)) return preferences.setBool(entry.key, *flag);
    return preferences.setDouble(entry.key, std::get<double>(entry.value));
}

// The expected entry supplies the type to ask for, so a value that came back under another type
// gives nullopt instead of being converted.
std::optional<Value> load(const PreferenceStore& preferences, const Entry& entry) {
    if (std::holds_alternative<QString>(entry.value)) {
        if (auto v = preferences.getString(entry.key)) return Value(*v);
    } else if (std::holds_alternative<bool>(entry.value)) {
        // The condition tests whether the optional is filled, not the flag inside it. A stored
        // false therefore comes back as Value(false) and is not mistaken for a missing key.
        if (auto v = preferences.getBool(entry.key)) return Value(*v);
    } else if (auto v = preferences.getDouble(entry.key)) {
        return Value(*v);
    }
    return std::nullopt;
}

TEST_F(PreferenceStoreTest, ValuesOfEveryTypeSurviveReopeningExactly) {
    // The numbers cover the edges of double: 0.1 and 1/3 have no exact binary form and need enough
    // digits in the file, denorm_min() is the smallest positive value, and 1e19 lies above the
    // qint64 maximum of about 9.22e18, so reading it as an integer would lose it. An empty text
    // must come back as present and empty, not as missing.
    const std::vector<Entry> entries = {
        {QStringLiteral("server_host"), QStringLiteral("chat.example.org")},
        {QStringLiteral("empty_text"), QString()},
        {QStringLiteral("tricky_text"), QStringLiteral("line\nbreak \"quoted\" back\\slash \u00e9\u4e2d\U0001F600")},
        {QStringLiteral("login_remember_username"), true},
        {QStringLiteral("flag_off"), false},
        {QStringLiteral("window_geometry_width"), 1280.0},
        {QStringLiteral("one_tenth"), 0.1},
        {QStringLiteral("one_third"), 1.0 / 3.0},
        {QStringLiteral("negative"), -123456.789012345678},
        {QStringLiteral("largest"), DBL_MAX},
        {QStringLiteral("smallest_normal"), DBL_MIN},
        {QStringLiteral("smallest_subnormal"), std::numeric_limits<double>::denorm_min()},
        {QStringLiteral("beyond_int64"), 1e19},
        // Keys are data: separators, dots and quotes must not be interpreted.
        {QStringLiteral("../../etc/passwd"), QStringLiteral("path-like key")},
        {QStringLiteral("a.b/c\\d"), 7.0},
        {QStringLiteral("key with \"quotes\" and spaces"), true},
        {QStringLiteral("\u043a\u043b\u044e\u0447"), QStringLiteral("cyrillic key")},
        {QString(), QStringLiteral("empty key")},
    };
    {
        // The inner scope drops this store before the file is opened again, so the checks below do
        // not lean on its memory.
        auto preferences = open();
        for (const Entry& entry : entries) await(store(*preferences, entry));
    }
    const auto reopened = open();
    // The keys in the table are all different, so an equal count means that none was lost, merged
    // with another or split at a separator.
    EXPECT_EQ(reopened->keys().size(), qsizetype(entries.size()));
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.key.toStdString());
        const std::optional<Value> loaded = load(*reopened, entry);
        // Has to be fatal, because the next line dereferences the optional.
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(*loaded, entry.value);  // doubles compared bit for bit, not approximately
    }
}

TEST_F(PreferenceStoreTest, FileIsAVersionedJsonObjectOfValues) {
    auto preferences = open();
    await(preferences->setString(QStringLiteral("server_host"), QStringLiteral("h")));
    await(preferences->setBool(QStringLiteral("remember"), true));

    // The file is parsed with Qt's own JSON classes and not through the store, so a writer and a
    // reader that changed the format together would still fail here.
    const QJsonObject root = QJsonDocument::fromJson(readAll(path())).object();
    // toInt() gives 0 for a missing or non-numeric member, so a file without a version cannot
    // pass.
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 1);
    const QJsonObject values = root.value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("server_host")).toString(), QStringLiteral("h"));
    EXPECT_TRUE(values.value(QStringLiteral("remember")).toBool());
}

TEST_F(PreferenceStoreTest, IntegersAreNumbersAndReadBackOnlyWhenWhole) {
    auto preferences = open();
    await(preferences->setInt(QStringLiteral("count"), -42));
    await(preferences->setDouble(QStringLiteral("ratio"), 2.5));
    // Up to 2^53, which is 9007199254740992, a double can hold every whole number exactly, so this
    // value survives being stored as a JSON number.
    await(preferences->setInt(QStringLiteral("big"), qint64(1) << 53));

    const auto reopened = open();
    EXPECT_EQ(reopened->getInt(QStringLiteral("count")), -42);
    // The same stored number answers to both getters when it is whole: -42 reads as an integer and
    // as -42.0, while 2.5 below has no integer reading.
    EXPECT_EQ(reopened->getDouble(QStringLiteral("count")), -42.0);
    EXPECT_EQ(reopened->getInt(QStringLiteral("ratio")), std::nullopt);
    EXPECT_EQ(reopened->getInt(QStringLiteral("big")), qint64(1) << 53);
}

TEST_F(PreferenceStoreTest, ValueOfAnotherTypeReadsAsNone) {
    auto preferences = PreferenceStore::inMemory();
    // The values are ones that a loose conversion would accept: the text "true" as a flag, the
    // flag as 1, and 1.0 as true. Each must read as nullopt instead.
    await(preferences->setString(QStringLiteral("text"), QStringLiteral("true")));
    await(preferences->setBool(QStringLiteral("flag"), true));
    await(preferences->setDouble(QStringLiteral("number"), 1.0));

    EXPECT_EQ(preferences->getBool(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(preferences->getDouble(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(preferences->getString(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(preferences->getDouble(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(preferences->getInt(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(preferences->getString(QStringLiteral("number")), std::nullopt);
    EXPECT_EQ(preferences->getBool(QStringLiteral("number")), std::nullopt);
    EXPECT_EQ(preferences->getString(QStringLiteral("missing")), std::nullopt);
    // contains() ignores the type, so it tells a key of another type from a missing one where the
    // getters return nullopt for both.
    EXPECT_TRUE(preferences->contains(QStringLiteral("flag")));
    EXPECT_FALSE(preferences->contains(QStringLiteral("missing")));
}

TEST_F(PreferenceStoreTest, ChangesAreVisibleBeforeTheirWriteCompletes) {
    auto preferences = open();
    await(preferences->setString(QStringLiteral("kept"), QStringLiteral("k")));
    await(preferences->setString(QStringLiteral("dropped"), QStringLiteral("d")));

    // The task is kept and not awaited yet, so the checks up to the first await below see the
    // store while its save is outstanding.
    auto set = preferences->setString(QStringLiteral("server_host"), QStringLiteral("new"));
    EXPECT_EQ(preferences->getString(QStringLiteral("server_host")), QStringLiteral("new"));
    auto removal = preferences->remove(QStringLiteral("dropped"));
    EXPECT_FALSE(preferences->contains(QStringLiteral("dropped")));
    // Nothing between the two changes and this check awaits, so the saves have had no chance to
    // finish.
    EXPECT_TRUE(preferences->hasPendingWrites());
    await(std::move(set));
    await(std::move(removal));
    EXPECT_FALSE(preferences->hasPendingWrites());

    const auto reopened = open();
    // Compared without regard to order, since the test sets no rule for the order of keys().
    EXPECT_THAT(reopened->keys(), ::testing::UnorderedElementsAre(QStringLiteral("kept"), QStringLiteral("server_host")));
}

TEST_F(PreferenceStoreTest, ClearEmptiesMemoryAtOnceAndTheFileOnceAwaited) {
    auto preferences = open();
    await(preferences->setBool(QStringLiteral("a"), true));
    await(preferences->setDouble(QStringLiteral("b"), 2.0));

    // The memory is emptied by the call itself. The file follows when the task completes, which is
    // why the second store is opened after the await.
    auto clearing = preferences->clear();
    EXPECT_TRUE(preferences->keys().isEmpty());
    await(std::move(clearing));
    EXPECT_TRUE(open()->keys().isEmpty());
}

TEST_F(PreferenceStoreTest, BurstOfWritesIsCoalescedAndTheLastValuesWin) {
    constexpr int kWrites = 1000;
    constexpr int kKeys = 10;
    auto preferences = open();
    // Holding every task here queues all the writes before the first one is awaited, which is what
    // gives the store something to merge.
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < kWrites; ++i) {
        // The keys repeat every ten writes, so key_3 receives 3, 13, 23 and so on up to 993.
        writes.push_back(preferences->setDouble(QStringLiteral("key_%1").arg(i % kKeys), i));
    }
    // Every task has to succeed, including those whose value was replaced by a later write before
    // it was saved.
    for (auto& write : writes) EXPECT_EQ(await(writeFailure(std::move(write))), std::nullopt);

    // One save for the first write, one for everything that arrived while it ran.
    EXPECT_LE(preferences->flushCount(), 3u);
    const auto reopened = open();
    for (int k = 0; k < kKeys; ++k) {
        // The last write to key k has i = 1000 - 10 + k, so key_3 must hold 993.
        EXPECT_EQ(reopened->getDouble(QStringLiteral("key_%1").arg(k)), kWrites - kKeys + k);
    }
}

TEST_F(PreferenceStoreTest, WriteWhoseTaskIsDroppedIsStillSaved) {
    auto preferences = open();
    // The returned task is destroyed at the end of this statement, before anything awaited it.
    preferences->setString(QStringLiteral("server_host"), QStringLiteral("dropped-task"));
    preferences.reset();  // pending saves keep the store alive

    // No task and no store pointer are left to wait on, so the file itself is polled for the
    // value.
    ASSERT_TRUE(testing_support::waitUntil([&] { return readAll(path()).contains("dropped-task"); }));
    EXPECT_EQ(open()->getString(QStringLiteral("server_host")), QStringLiteral("dropped-task"));
}

// The name becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores. The contents are built from C strings, so a case cannot contain a zero byte: the
// array would end there.
struct BadFile {
    const char* name;
    QByteArray contents;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadFile.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class UnusableFileAtOpen : public PreferenceStoreTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UnusableFileAtOpen, IsMovedAsideAndTheStoreStartsEmpty) {
    writeAll(path(), GetParam().contents);

    auto preferences = open();
    EXPECT_TRUE(preferences->keys().isEmpty());
    // Checked before any save, so it is opening alone that moved the file away. The next check
    // shows that its bytes were kept under the other name.
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(readAll(engine::PreferenceFile::corruptPath(path())), GetParam().contents);

    // The path must be usable again after the move: a new save creates a file there that opens
    // normally.
    await(preferences->setBool(QStringLiteral("after"), true));
    EXPECT_EQ(open()->getBool(QStringLiteral("after")), true);
}

// The cases range from bytes that are not JSON to JSON of the wrong shape. The last three parse
// without error and are refused for their structure: an array at the top, no version, and values
// that are not an object.
INSTANTIATE_TEST_SUITE_P(
    Corruptions, UnusableFileAtOpen,
    ::testing::Values(BadFile{"Empty", ""},
                      BadFile{"Truncated", R"({"version": 1, "values": {"server_host": "ho)"},
                      BadFile{"NotJson", "\x01\x02garbage \xff"},
                      BadFile{"ArrayAtTopLevel", "[1, 2, 3]"},
                      BadFile{"NoVersion", R"({"values": {"a": 1}})"},
                      BadFile{"ValuesNotAnObject", R"({"version": 1, "values": [1]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a file that was read and does not parse is set aside: one that cannot be read keeps every
// setting in it, and this run's saves do not replace it with a file holding none of them.
TEST_F(PreferenceStoreTest, FileThatCannotBeReadIsLeftInPlaceAndNotReplaced) {
    // Running as root defeats file permissions, but nobody reads a folder as a file.
    ASSERT_TRUE(QDir().mkpath(path()));
    // A file inside shows whether the folder was emptied or replaced, which its mere existence
    // would not.
    writeAll(QDir(path()).filePath(QStringLiteral("inside")), "kept");

    auto preferences = open();
    EXPECT_TRUE(preferences->keys().isEmpty());
    EXPECT_FALSE(QFile::exists(engine::PreferenceFile::corruptPath(path())));

    // The save has to report failure, yet the new value still counts for this run: the next check
    // reads it from memory.
    const std::optional<QString> failure = await(
        writeFailure(preferences->setString(QStringLiteral("server_host"), QStringLiteral("new"))));
    EXPECT_TRUE(failure.has_value());
    EXPECT_EQ(preferences->getString(QStringLiteral("server_host")), QStringLiteral("new"));
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_EQ(readAll(QDir(path()).filePath(QStringLiteral("inside"))), "kept");
    EXPECT_FALSE(QFile::exists(engine::PreferenceFile::corruptPath(path())));
}

TEST_F(PreferenceStoreTest, UnsupportedValueTypesInAnIntactFileAreSkipped) {
    // The surroundings are intact and just three of the values have types the store does not hold.
    // They are passed over one by one, so "kept" is loaded and the file stays where it is.
    writeAll(path(), R"({"version": 1, "values": {"list": [1], "object": {}, "nothing": null, "kept": "yes"}})");
    auto preferences = open();
    EXPECT_THAT(preferences->keys(), ::testing::ElementsAre(QStringLiteral("kept")));
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(PreferenceStoreTest, FileFromANewerVersionIsReadRatherThanDiscarded) {
    // A higher version and an unknown member are both tolerated, unlike the file with no version
    // at all, which is set aside.
    writeAll(path(), R"({"version": 2, "values": {"server_host": "h"}, "extra": true})");
    EXPECT_EQ(open()->getString(QStringLiteral("server_host")), QStringLiteral("h"));
    EXPECT_FALSE(QFile::exists(engine::PreferenceFile::corruptPath(path())));
}

TEST_F(PreferenceStoreTest, OpeningCreatesTheMissingFolder) {
    const QString nested = dir_.filePath(QStringLiteral("a/b/preferences.json"));
    auto preferences = await(PreferenceStore::open(nested));
    // The folder is looked for before anything is set, so it is open() and not the first save that
    // creates both levels.
    EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral("a/b"))).exists());
    await(preferences->setBool(QStringLiteral("k"), true));
    EXPECT_TRUE(QFile::exists(nested));
}

TEST_F(PreferenceStoreTest, LeftoverTemporaryFileFromACrashedSaveIsIgnored) {
    // The suffix has the form that QSaveFile gives its temporary files next to the target. The
    // file at path() itself does not exist.
    const QString leftover = path() + QStringLiteral(".aB3dE9");
    writeAll(leftover, R"({"version": 1, "values": {"server_host": "half-wri)");
    EXPECT_TRUE(open()->keys().isEmpty());  // crashed before the first save ever landed

    auto preferences = open();
    // Saving beside the leftover must work too, and the cut-off text in it must not be taken for a
    // corrupt preferences file.
    await(preferences->setString(QStringLiteral("server_host"), QStringLiteral("complete")));
    EXPECT_EQ(open()->getString(QStringLiteral("server_host")), QStringLiteral("complete"));
    EXPECT_FALSE(QFile::exists(engine::PreferenceFile::corruptPath(path())));
}

// The preferences path runs through a regular file, so neither its folder nor the file can be
// created until unblock() swaps that file for a folder. Tests on this fixture must use the path()
// and open() declared here, which hide those of the base.
class PreferenceWriteFailureTest : public PreferenceStoreTest {
protected:
    // Running as root defeats read-only folders, but nobody can create a file below a regular file.
    void SetUp() override { writeAll(blocker(), "not a folder"); }
    QString blocker() const { return dir_.filePath(QStringLiteral("blocker")); }
    QString path() const { return blocker() + QStringLiteral("/preferences.json"); }
    // Repeated although it reads like the base's version: that one calls the base's path() and
    // would open a file directly in the temporary folder, where saving works.
    std::shared_ptr<PreferenceStore> open() const { return await(PreferenceStore::open(path())); }
    void unblock() const {
        // The file has to go first, because mkpath() cannot make a folder where a file has the
        // name.
        ASSERT_TRUE(QFile::remove(blocker()));
        ASSERT_TRUE(QDir().mkpath(blocker()));
    }
};

TEST_F(PreferenceWriteFailureTest, FailedSaveThrowsAndTheValueIsSavedWithTheNextWrite) {
    auto preferences = open();
    const std::optional<QString> failure =
        await(writeFailure(preferences->setString(QStringLiteral("server_host"), QStringLiteral("kept"))));

    ASSERT_TRUE(failure.has_value());
    EXPECT_THAT(failure->toStdString(), ::testing::HasSubstr(path().toStdString()));
    EXPECT_EQ(preferences->getString(QStringLiteral("server_host")), QStringLiteral("kept"));
    // The failed value stays marked as unsaved, which is what lets a later save pick it up.
    EXPECT_TRUE(preferences->hasPendingWrites());

    unblock();
    // This sets a different key, yet its save must also carry server_host, as the reopened store
    // shows.
    EXPECT_EQ(await(writeFailure(preferences->setBool(QStringLiteral("remember"), true))), std::nullopt);
    const auto reopened = open();
    EXPECT_EQ(reopened->getString(QStringLiteral("server_host")), QStringLiteral("kept"));
    EXPECT_EQ(reopened->getBool(QStringLiteral("remember")), true);
}

TEST_F(PreferenceWriteFailureTest, WaitingForPendingWritesRetriesAFailedSave) {
    auto preferences = open();
    EXPECT_TRUE(await(writeFailure(preferences->setDouble(QStringLiteral("width"), 800))).has_value());
    // The path is still blocked, so waiting tries the save again and must fail again, rather than
    // report success because no save is running.
    EXPECT_TRUE(await(writeFailure(preferences->waitForPendingWrites())).has_value());

    unblock();
    // Nothing is set after unblocking, so the wait itself has to write the width.
    EXPECT_EQ(await(writeFailure(preferences->waitForPendingWrites())), std::nullopt);
    EXPECT_EQ(open()->getDouble(QStringLiteral("width")), 800.0);
}

TEST(PreferenceStoreValues, NonFiniteNumberIsRefusedAndNotStored) {
    auto preferences = PreferenceStore::inMemory();
    // JSON has no notation for NaN or infinity, so such a value could not be written to the file.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        auto rejected = [](QCoro::Task<void> task) -> QCoro::Task<bool> {
            try {
                co_await std::move(task);
            } catch (const std::invalid_argument&) {
                co_return true;
            }
            co_return false;
        };
        // setDouble() is called before the try block in the lambda is entered, so the refusal has
        // to arrive through the task. An exception thrown directly from the call would escape the
        // test body.
        EXPECT_TRUE(await(rejected(preferences->setDouble(QStringLiteral("n"), bad))));
        EXPECT_FALSE(preferences->contains(QStringLiteral("n")));
    }
}

TEST(PreferenceStoreInMemory, WritesCompleteAtOnceWithoutAFile) {
    auto preferences = PreferenceStore::inMemory();
    EXPECT_TRUE(preferences->isInMemory());
    auto write = preferences->setString(QStringLiteral("k"), QStringLiteral("v"));
    // Ready without an await in between, so a store in memory finishes its writes within the call.
    EXPECT_TRUE(write.isReady());
    EXPECT_FALSE(preferences->hasPendingWrites());
    EXPECT_EQ(preferences->getString(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(PreferenceStoreDefaultPath, IsTheFileInTheApplicationDataFolder) {
    // The folder depends on the platform and the user, so the checks cover the file name and the
    // application's name within the path.
    const QString path = PreferenceStore::defaultFilePath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/preferences.json"))) << path.toStdString();
    EXPECT_TRUE(path.contains(QCoreApplication::applicationName())) << path.toStdString();
}

}  // namespace
