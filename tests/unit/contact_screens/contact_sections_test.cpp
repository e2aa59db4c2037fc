/*
 * Checks how contact_sections turns a ContactState into the sections of a contact list, and how
 * conversations are reduced to groups and searched by name. One shared directory goes through both
 * the narrow and the wide builder, and shapeOf reduces their output to names, flags and user ids,
 * so comparisons ignore the other fields of a user. The tests pin the order of users, the place of
 * people without a known department, and what happens to duplicates.
 */
#include <gtest/gtest.h>

#include "features/contact/pages/contact_sections.h"

namespace app {
namespace {

using contact::DepartmentModel;
using contact_sections::DeptSection;

ContactUserModel user(qint64 id, qint64 deptId) {
    return ContactUserModel{.id = id, .name = QStringLiteral("u%1").arg(id), .deptId = deptId};
}

// HQ(1) > R&D(2) > Client(3); Sales(4) without anyone; Ops(5).
ContactState directory() {
    ContactState s;
    s.deptTree = {
        DepartmentModel{
            .id = 1,
            .name = "HQ",
            .children = {DepartmentModel{
                .id = 2, .name = "R&D", .children = {DepartmentModel{.id = 3, .name = "Client"}}}}},
        DepartmentModel{.id = 4, .name = "Sales"},
        DepartmentModel{.id = 5, .name = "Ops"},
    };
    s.users = {user(11, 3), user(12, 1), user(13, 0), user(14, 99),
               user(15, 2), user(16, 5), user(17, -1)};
    return s;
}

struct Shape {
    QString name;
    bool unassigned;
    QList<qint64> ids;
    // Compares ids as ordered lists, so users in the wrong order fail a test just as a missing
    // user does.
    friend bool operator==(const Shape&, const Shape&) = default;
};

QList<Shape> shapeOf(const QList<DeptSection>& sections) {
    QList<Shape> out;
    for (const DeptSection& s : sections) {
        QList<qint64> ids;
        for (const ContactUserModel& u : s.users) ids.append(u.id);
        out.append({s.name, s.unassigned, ids});
    }
    return out;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Shape.
// A failed comparison then reads like "HQ: 12 15 11" instead of a byte dump.
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name.toStdString() << (s.unassigned ? "[unassigned]" : "") << ":";
    for (qint64 id : s.ids) *os << " " << id;
}

TEST(ContactSections, BothLayoutsListEveryoneOnce) {
    struct Case {
        const char* name;
        QList<DeptSection> (*build)(const ContactState&);
        QList<Shape> expected;
    };
    // Own users first, then each child's, depth first; a department the tree lacks, no department
    // and a negative id all land in the unassigned section.
    const Case cases[] = {
        {"narrow: empty departments get no section",
         &contact_sections::narrowSections,
         {{"HQ", false, {12, 15, 11}}, {"Ops", false, {16}}, {"", true, {13, 14, 17}}}},
        {"wide: every top-level department has a header",
         &contact_sections::wideSections,
         {{"HQ", false, {12, 15, 11}},
          {"Sales", false, {}},
          {"Ops", false, {16}},
          {"", true, {13, 14, 17}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(shapeOf(c.build(directory())), c.expected) << c.name;
}

TEST(ContactSections, NoUnassignedSectionWhenEveryoneHasADepartment) {
    ContactState s = directory();
    // Departments 3 and 5 are both in the tree, so the unassigned section has to be absent, not
    // merely empty.
    s.users = {user(11, 3), user(16, 5)};
    for (const auto& sections :
         {contact_sections::narrowSections(s), contact_sections::wideSections(s)}) {
        // last() needs a non-empty list, so the test stops here if there are no sections.
        ASSERT_FALSE(sections.isEmpty());
        EXPECT_FALSE(sections.last().unassigned);
    }
}

TEST(ContactSections, AUserListedTwiceInASubtreeKeepsTheFirstPlace) {
    ContactState s = directory();
    // HQ's own user 12 comes before 11 from Client, although 11 is listed first; the second 11
    // adds nothing.
    s.users = {user(11, 3), user(12, 1), user(11, 3)};
    EXPECT_EQ(shapeOf(contact_sections::narrowSections(s)),
              (QList<Shape>{{"HQ", false, {12, 11}}}));
}

TEST(ContactSections, GroupSearchAndGroupFilter) {
    const QList<ConversationModel> groups = {{.id = 1, .type = 2, .name = "Project Team"},
                                             {.id = 2, .type = 2, .name = "team lunch"}};
    struct Case {
        QString query;
        QList<qint64> ids;
    };
    // Matching is case-sensitive and works on any part of the name: "Team" finds "Project Team"
    // but not "team lunch", and an empty query keeps both.
    const Case cases[] = {{"Team", {1}}, {"team", {2}}, {"TEAM", {}}, {"a", {1, 2}}, {"", {1, 2}}};
    for (const Case& c : cases) {
        QList<qint64> ids;
        for (const ConversationModel& g : contact_sections::matchingGroups(groups, c.query))
            ids.append(g.id);
        EXPECT_EQ(ids, c.ids) << c.query.toStdString();
    }
    // Of the types 1, 2 and 3, type 2 alone counts as a group.
    const QList<ConversationModel> mixed = {
        {.id = 1, .type = 1}, {.id = 2, .type = 2}, {.id = 3, .type = 3}};
    ASSERT_EQ(contact_sections::groupsOf(mixed).size(), 1);
    EXPECT_EQ(contact_sections::groupsOf(mixed)[0].id, 2);
}

}  // namespace
}  // namespace app
