#pragma once

#include <QVariant>
#include <QWidget>
#include <optional>

#include "tests/integration/im_state/im_state_server_fixture.h"

namespace app {
class CreateConversationPage;
class GroupSettingsPage;
class ConfirmDialog;
class GroupSettingsNameDialog;
}  // namespace app

namespace app::testing {

// Alice signed in against the test server, with the directory in two departments (Sales: bob;
// Research: alice, carol) and the IM states and REST clients of one container. The screens are
// shown in a 420 x 720 window; what a screen closes with is kept.
class GroupScreensFixture : public ImStateServerFixture {
protected:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 720;

    // Texts that show which key was chosen and with which arguments.
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The new-conversation screen once the directory is listed.
    CreateConversationPage* openCreate();
    // The settings of |conversationId| as the list holds it, once the members are loaded.
    GroupSettingsPage* openSettings(qint64 conversationId);
    // A group of |owner| with alice, bob and carol, alice having |aliceRole|.
    qint64 addGroup(const QString& name, qint64 owner, int aliceRole);

    ConfirmDialog* confirmDialog() const;
    GroupSettingsNameDialog* nameDialog() const;
    void click(QWidget* widget);

    qint64 sales_ = 0;
    qint64 research_ = 0;
    QWidget window_;
    QWidget* page_ = nullptr;
    bool closed_ = false;
    QVariant closedWith_;
};

}  // namespace app::testing
