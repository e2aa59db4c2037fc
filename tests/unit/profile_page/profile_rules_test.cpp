// The profile screens' pure rules: the avatar's initial and colour, and the edit form's checks.

#include <gtest/gtest.h>

#include "features/profile/pages/profile_page_rules.h"

namespace app::profile_page {
namespace {

TEST(ProfileRules, TheInitialIsTheFirstWholeCharacter) {
    struct Case {
        const char* name;
        const char* initial;
    };
    const Case cases[] = {
        {"", "?"},
        {"alice", "a"},
        {"张三", "张"},
        // A letter with a combining accent stays whole.
        {"e\u0301mile", "e\u0301"},
        // An emoji of several code points: a family joined by zero-width joiners.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 team", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        // A flag is two regional indicators; a skin tone belongs to its hand.
        {"\U0001F1E9\U0001F1EA Berlin", "\U0001F1E9\U0001F1EA"},
        {"\U0001F44D\U0001F3FD ok", "\U0001F44D\U0001F3FD"},
        // Outside the basic plane: a surrogate pair is one character.
        {"\U00020000x", "\U00020000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(avatarInitial(QString::fromUtf8(c.name)), QString::fromUtf8(c.initial));
    }
}

TEST(ProfileRules, TheColourDependsOnTheNameAloneAndStaysTheSameFromRunToRun) {
    // Fixed values: a hash seeded per process (qHash) would break them.
    struct Case {
        const char* name;
        quint32 hash;
        int index;
    };
    const Case cases[] = {
        {"Alice", 752715143u, 5}, {"alice", 2267157479u, 5}, {"张三", 956401659u, 3},
        {"Bob", 3955990900u, 4},  {"", 2166136261u, 1},      {"Ωmega", 139576286u, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(stableHash(name), c.hash);
        EXPECT_EQ(avatarColorIndex(name), c.index);
        EXPECT_EQ(avatarColor(name), kAvatarColors[c.index]);
    }
    // Different names may share a colour.
    EXPECT_EQ(avatarColor(QStringLiteral("Alice")), avatarColor(QStringLiteral("alice")));
}

TEST(ProfileRules, NameAndPhoneChecks) {
    struct Case {
        const char* text;
        const char* nameError;   // null when the name passes
        const char* phoneError;  // null when the phone passes
    };
    const Case cases[] = {
        {"", "profile.nameEmpty", "profile.phoneEmpty"},
        {"   \t ", "profile.nameEmpty", "profile.phoneEmpty"},
        {"13900000000", nullptr, nullptr},
        {"  13900000000  ", nullptr, nullptr},
        {"1390000000", nullptr, "profile.phoneInvalid"},     // ten digits
        {"139000000000", nullptr, "profile.phoneInvalid"},   // twelve digits
        {"23900000000", nullptr, "profile.phoneInvalid"},    // first digit not 1
        {"+8613900000000", nullptr, "profile.phoneInvalid"}, // country code
        {"1390000 0000", nullptr, "profile.phoneInvalid"},   // a blank inside
        {"1390000000a", nullptr, "profile.phoneInvalid"},
        // Digits of other scripts are not 0-9.
        {"1\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663", nullptr,
         "profile.phoneInvalid"},
        {" Alice W. ", nullptr, "profile.phoneInvalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const std::optional<QString> name = validateName(text);
        const std::optional<QString> phone = validatePhone(text);
        EXPECT_EQ(name.value_or(QString()), QString::fromUtf8(c.nameError ? c.nameError : ""));
        EXPECT_EQ(phone.value_or(QString()), QString::fromUtf8(c.phoneError ? c.phoneError : ""));
    }
}

TEST(ProfileRules, TheClearReportNamesEveryConversationThatFailed) {
    EXPECT_EQ(failedConversationNames({"Design", "", "Ops"}, "Group chat"),
              "Design, Group chat, Ops");
    EXPECT_EQ(failedConversationNames({"Design"}, "Group chat"), "Design");
}

}  // namespace
}  // namespace app::profile_page
