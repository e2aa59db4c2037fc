/*
 * Signs in through the app's own screens and offers the steps that the contact and chat flow tests
 * share: tapping the shell's bars and widgets, waiting for loaded data and looking up what the
 * server received. Frames are collected from SetUp on, and signInAt() comes before the other
 * steps, since they need the window, the shell and an open socket.
 */
#pragma once

#include <QJsonObject>
#include <QToolButton>

#include "core/shell/bottom_bar.h"
#include "core/shell/main_shell.h"
#include "core/shell/side_bar.h"
#include "core/shell/side_bar_item.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/im/pages/chat_page.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "tests/integration/app_login/app_login_fixture.h"

namespace app::login_testing {

// At this width the tests use the bottom bar, and at the wide size the side bar.
inline constexpr QSize kNarrow{760, 640};
inline constexpr QSize kWide{1280, 800};

struct WsFrame {
    qint64 userId;
    QString event;
    QJsonObject data;
};

// Alice signed in with the demo data, driven by taps on the shell's bars; the socket frames the
// server receives are kept.
class ContactFlowTest : public AppLoginTest {
protected:
    void SetUp() override {
        AppLoginTest::SetUp();
        // Connected after the base SetUp, once the server exists, and before sign-in, so early
        // frames are kept too.
        QObject::connect(server_.get(), &testserver::TestServer::wsFrameReceived, server_.get(),
                         [this](qint64 user, const QString& event, const QJsonObject& data) {
                             frames_.append({user, event, data});
                         });
    }

    // The size is given first, so the window has it before the first click. The last wait matters
    // for call tests: the socket must be connected before a frame is expected. A failed assertion
    // leaves only this method, so a caller that goes on should test HasFatalFailure().
    void signInAt(QSize size) {
        router(size);
        signInByClicks();
        ASSERT_TRUE(reaches("/im"));
        ASSERT_TRUE(testing_support::waitUntil([&] { return shell() != nullptr; }));
        ASSERT_TRUE(testing_support::waitUntil([&] { return server_->wsConnectionCount() > 0; }));
    }

    MainShell* shell() { return window_->findChild<MainShell*>(); }

    void tapBottomBar(int branch) {
        BottomBar* bar = shell()->bottomBar();
        const auto& entries = bar->entries();
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            // Items are found by the branch they lead to, so their order in the bar may change.
            // The bar is a single widget, hence the click on the item's rectangle.
            if (entries[i].branchIndex == branch) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(i).center());
                return;
            }
        }
        FAIL() << "no bottom bar item for branch " << branch;
    }

    void tapSideBar(int branch) {
        SideBar* bar = shell()->sideBar();
        const auto& branches = bar->itemBranches();
        for (size_t i = 0; i < branches.size(); ++i) {
            if (branches[i] == branch) {
                QTest::mouseClick(bar->items()[i], Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no side bar tile for branch " << branch;
    }

    static void tap(QWidget* w) {
        ASSERT_NE(w, nullptr);
        // Clicks 4 pixels from the right edge at half height: a row of 200 by 40 is hit at (196,
        // 20).
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 4, w->height() / 2));
        QCoreApplication::processEvents();
        // The second pass handles work that the first one has queued.
        QCoreApplication::processEvents();
    }

    qint64 userId(const char* username) const {
        // The user must exist in the store, as the result is used without a null check.
        return server_->store().userByUsername(QString::fromLatin1(username))->id;
    }

    bool directoryLoaded() {
        return testing_support::waitUntil([&] {
            const ContactState& s = container().readState(contactProvider);
            return !s.isLoading && !s.users.isEmpty();
        });
    }

    std::optional<ConversationModel> listedNamed(const QString& name) {
        for (const ConversationModel& c : container().readState(conversationListProvider).list)
            if (c.displayName() == name) return c;
        return std::nullopt;
    }

    // The first socket frame of |event| from alice, once the server has it.
    std::optional<WsFrame> frame(const QString& event) {
        // The result of the wait is ignored: after a timeout the loop below finds nothing and
        // returns no value.
        testing_support::waitUntil([&] {
            for (const WsFrame& f : frames_)
                if (f.event == event) return true;
            return false;
        });
        for (const WsFrame& f : frames_)
            if (f.event == event) return f;
        return std::nullopt;
    }

    QList<WsFrame> frames_;
};

}  // namespace app::login_testing
