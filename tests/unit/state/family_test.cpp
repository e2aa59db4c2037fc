/*
 * Checks provider families, where a key selects one instance among many made by the same factory.
 * A typed suite runs one check over several key types, including one that can only be ordered and
 * one that can only be hashed, so both kinds of lookup are used. KeySamples supplies the keys for
 * each type. Plain tests then cover the key passed to the factory, which override wins, and
 * invalidating a single member.
 */
#include "state_fixtures.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

using namespace state_fixtures;

namespace {

struct MeetingKey {
    QString meetingId;
    QString password;
    // Ids are compared first and passwords only when the ids are equal. There is no == here, so
    // two keys count as equal when neither is less than the other.
    bool operator<(const MeetingKey& o) const { return std::tie(meetingId, password) < std::tie(o.meetingId, o.password); }
};

// Only hashable: exercises the hash-table lookup.
struct DeviceKey {
    int bus = 0;
    int port = 0;
    bool operator==(const DeviceKey&) const = default;
};

}  // namespace

// Must be visible before a family with this key is instantiated, so the unnamed namespace is
// closed here and opened again afterwards.
template <>
struct std::hash<DeviceKey> {
    // {1, 2} hashes 133 and {2, 1} hashes 263. Collisions are possible, as {0, 131} and {1, 0}
    // both give 131, so a lookup also needs ==.
    std::size_t operator()(const DeviceKey& k) const noexcept { return std::hash<int>{}(k.bus * 131 + k.port); }
};

namespace {

// Two distinct keys per key type; |same| equals |a| but is a separate object.
template <class Key>
struct KeySamples;
template <>
struct KeySamples<std::int64_t> {
    // Too large for 32 bits, so the samples use the key's full width.
    static std::int64_t a() { return 9000000000LL; }
    static std::int64_t same() { return 9000000000LL; }
    static std::int64_t b() { return 9000000001LL; }
};
template <>
struct KeySamples<QString> {
    static QString a() { return QStringLiteral("conv-1"); }
    // Put together at run time, so it has its own buffer and can match a() only by content.
    static QString same() { return QString::fromLatin1("conv-") + QString::number(1); }
    static QString b() { return QStringLiteral("conv-2"); }
};
template <>
struct KeySamples<std::pair<std::int64_t, QString>> {
    static std::pair<std::int64_t, QString> a() { return {1, QStringLiteral("x")}; }
    static std::pair<std::int64_t, QString> same() { return {1, QStringLiteral("x")}; }
    static std::pair<std::int64_t, QString> b() { return {1, QStringLiteral("y")}; }
};
template <>
struct KeySamples<std::tuple<int, int, QString>> {
    static std::tuple<int, int, QString> a() { return {1, 2, QStringLiteral("z")}; }
    static std::tuple<int, int, QString> same() { return {1, 2, QStringLiteral("z")}; }
    static std::tuple<int, int, QString> b() { return {2, 1, QStringLiteral("z")}; }
};
template <>
struct KeySamples<MeetingKey> {
    static MeetingKey a() { return {QStringLiteral("m1"), QStringLiteral("pw")}; }
    static MeetingKey same() { return {QStringLiteral("m1"), QStringLiteral("pw")}; }
    // Same id with another password, which must select another instance.
    static MeetingKey b() { return {QStringLiteral("m1"), QStringLiteral("other")}; }
};
template <>
struct KeySamples<DeviceKey> {
    static DeviceKey a() { return {1, 2}; }
    static DeviceKey same() { return {1, 2}; }
    // The same two numbers swapped, so a lookup that ignored which field is which would mix the
    // keys up.
    static DeviceKey b() { return {2, 1}; }
};

template <class Key>
class FamilyKeyTest : public ::testing::Test {
protected:
    // Each key type has its own counter, since static members of a template are separate for each
    // instantiation. It is static because the shared factory below has no fixture object to reach.
    static inline int builds = 0;
    static inline const engine::Family<CounterNotifier, Key> family{[](engine::Ref&, const Key&) {
        ++builds;
        return std::make_shared<CounterNotifier>(builds);
    }};
};

using KeyTypes = ::testing::Types<std::int64_t, QString, std::pair<std::int64_t, QString>, std::tuple<int, int, QString>,
                                  MeetingKey, DeviceKey>;
TYPED_TEST_SUITE(FamilyKeyTest, KeyTypes);

TYPED_TEST(FamilyKeyTest, EqualKeysShareAnInstanceAndDifferentKeysDoNot) {
    using Samples = KeySamples<TypeParam>;
    engine::ProviderContainer container;
    // The counter outlives a single test object, so it is reset here. Members of a template base
    // must be named through this.
    this->builds = 0;

    auto& a = container.read(this->family(Samples::a()));
    // The family is called again with a separate but equal key, so the instance has to be found
    // through the key's value. Three reads therefore run the factory twice.
    auto& same = container.read(this->family(Samples::same()));
    auto& b = container.read(this->family(Samples::b()));

    EXPECT_EQ(&a, &same);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(this->builds, 2);
    EXPECT_TRUE(container.exists(this->family(Samples::same())));
}

const engine::Family<Tracked, qint64> chatProvider{
    [](engine::Ref&, const qint64& id) {
        // The objects log into the vector by reference, so it is static and stays alive after the
        // factory returns.
        static std::vector<std::string> sink;
        return std::make_shared<Tracked>(sink, "chat", static_cast<int>(id));
    },
    {.name = "chat"}};

TEST(FamilyTest, MemberFactoryGetsItsKey) {
    engine::ProviderContainer container;
    EXPECT_EQ(container.read(chatProvider(12)).value(), 12);
    EXPECT_EQ(container.read(chatProvider(13)).value(), 13);
}

TEST(FamilyTest, MemberOverrideWinsOverFamilyOverrideWhichWinsOverTheFactory) {
    static std::vector<std::string> sink;
    // The family override covers each key, and the member override is more specific: key 5 gives
    // the pinned -5, while key 6 goes through the fake factory and gives 6 + 1000 = 1006.
    engine::ProviderContainer container({
        chatProvider.overrideWith(
            [](engine::Ref&, const qint64& id) { return std::make_shared<Tracked>(sink, "fake", static_cast<int>(id) + 1000); }),
        chatProvider(5).overrideWithValue(std::make_shared<Tracked>(sink, "pinned", -5)),
    });

    EXPECT_EQ(container.read(chatProvider(5)).value(), -5);
    EXPECT_EQ(container.read(chatProvider(6)).value(), 1006);

    // With only member 5 overridden, key 6 falls through to the family's own factory and gives 6.
    engine::ProviderContainer memberOnly({chatProvider(5).overrideWithValue(std::make_shared<Tracked>(sink, "p", -5))});
    EXPECT_EQ(memberOnly.read(chatProvider(6)).value(), 6);
}

TEST(FamilyTest, InvalidatingOneMemberLeavesTheOthers) {
    // Declared before the container, so the objects can still write to it when the container
    // destroys them.
    std::vector<std::string> log;
    const engine::Family<Tracked, int> family{
        [&log](engine::Ref&, const int& k) { return std::make_shared<Tracked>(log, "m" + std::to_string(k)); }};
    engine::ProviderContainer container;
    container.read(family(1));
    container.read(family(2));

    container.invalidate(family(1));
    // The rebuild happens on this turn: the old m1 is dropped, then a new one is made although
    // nobody listens, because this family is not auto-disposed. No second entry for m2 appears.
    nextTurn();

    EXPECT_EQ(log, (std::vector<std::string>{"+m1", "+m2", "-m1", "+m1"}));
}

}  // namespace
