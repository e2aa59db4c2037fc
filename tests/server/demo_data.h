#pragma once

namespace testserver {

class MeetingStore;
class OrgStore;

// A small organisation to click through: departments, about a dozen users, chats with every
// message kind. Every demo user signs in with kDemoPassword; the main account is "alice".
class DemoData {
public:
    static constexpr auto kDemoPassword = "demo123";
    static constexpr auto kMainUsername = "alice";
    static constexpr int kLargeConversationCount = 1000;
    static constexpr int kLargeMessageCount = 100000;

    static void load(OrgStore& store);
    // The demo plus generated chats up to kLargeConversationCount conversations and
    // kLargeMessageCount messages, all with "alice"; the same content on every run.
    static void loadLarge(OrgStore& store);
    // Meetings of every status around the demo's chats: 1001 in progress with a password
    // (kDemoMeetingPassword), 1002 in progress without one and being recorded, 1003 upcoming,
    // 1004 ended, 1005 cancelled; and two network camera sources on 1001.
    static void loadMeetings(OrgStore& store, MeetingStore& meetings);
    static constexpr auto kDemoMeetingPassword = "246810";
};

}  // namespace testserver
