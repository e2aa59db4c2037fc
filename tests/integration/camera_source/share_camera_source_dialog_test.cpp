/*
 * Tests the dialog that adds the user's local cameras to a meeting, from listing devices to the
 * saved notice. The device lists are supplied by the tests, while the play list and the save go
 * through the real CameraApi and CameraSourceRegistrar to the test server, so a save can be
 * checked on the server and in DeviceSettings. Some tests use the dialog directly and await its
 * listing and saving; others open it over a window with showForMeeting, where the listing runs by
 * itself and the returned task ends after the dialog closes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "core/settings/device_settings.h"
#include "core/settings/windows_audio_devices.h"
#include "engine/async/qt_task_runner.h"
#include "engine/async/sleep.h"
#include "engine/channels/local_message_hub.h"
#include "engine/media/fake/fake_media_hub.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/services/camera_api.h"
#include "features/meeting/services/camera_source_registrar.h"
#include "features/meeting/widgets/camera_sources/share_camera_source_dialog.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/window_snack.h"
#include "tests/server/api_codes.h"
#include "tests/server/meeting_records.h"
#include "tests/server/meeting_store.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"
#include "tests/support/screens.h"
#include "tests/support/scribble_freed_memory.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using engine::media::MediaDevice;
using engine::media::MediaDeviceKind;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;

const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);

// alice's computer has a capture card, a webcam without a label and two microphones; the capture
// card is already alice's source in the meeting, and bob shares one of his own.
class ShareCameraSourceDialogTest : public SignedInServerTest {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR), kScreens);
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        SignedInServerTest::SetUp();
        // A failed sign-in returns from the base SetUp only, so this stops before the missing
        // client is used.
        if (HasFatalFailure()) return;
        cameras_ = std::make_unique<CameraApi>(*dio_);
        registrar_ = std::make_unique<CameraSourceRegistrar>(*dio_, *cameras_, settings_);
        testserver::Meeting m;
        m.title = QStringLiteral("产品周会");
        m.hostId = alice_;
        meetingId_ = server_.meetings().addMeeting(m).id;
        await(settings_.load(prefs_));
        testserver::CameraSource mine;
        mine.sourceType = camera_source_type::kLocalDevice;
        mine.ownerUserId = alice_;
        mine.localDeviceId = QStringLiteral("card-1");
        mine.name = QStringLiteral("主机位");
        const qint64 mineId = server_.meetings().addCamera(mine).channelId;
        // Copied from alice's source and then given another owner, device id and name, so it stays
        // a local device like hers.
        testserver::CameraSource theirs = mine;
        theirs.ownerUserId = bob_;
        // The same id as one of alice's own devices: a dialog that matched sources by device id
        // alone would wrongly tick her webcam.
        theirs.localDeviceId = QStringLiteral("cam-2");
        theirs.name = QStringLiteral("Bob 的摄像头");
        const qint64 theirsId = server_.meetings().addCamera(theirs).channelId;
        // Adding a camera only creates its channel; the meeting's play list shows it once its id
        // is set here.
        server_.meetings().meeting(meetingId_)->cameraChannelIds = {mineId, theirsId};
    }

    ShareCameraSourceDialog::Sources sources(QList<MediaDevice> devices) {
        ShareCameraSourceDialog::Sources s;
        // The devices are captured by value, so the listing can still read them after the caller's
        // list is gone.
        s.mediaDevices = [devices]() -> QCoro::Task<std::optional<QList<MediaDevice>>> {
            co_return devices;
        };
        // Two inputs and one output: the output must not be offered as audio, and "mic-a" shares
        // "Studio Capture" with the label of the capture card.
        const std::vector<WasapiDevice> host{
            {"mic-a", "Line In (Studio Capture)", "audioinput", true},
            {"mic-b", "Desk Microphone", "audioinput", false},
            {"spk", "Speakers", "audiooutput", true}};
        s.hostEndpoints = [host]() -> QCoro::Task<std::optional<std::vector<WasapiDevice>>> {
            co_return host;
        };
        s.playList = [this](qint64 id) -> QCoro::Task<QList<CameraPlayItem>> {
            co_return co_await cameras_->getCameraPlayList(id);
        };
        s.userId = [this] { return alice_; };
        // Read from the settings at the time of the call, so a dialog opened after a save sees the
        // new selection.
        s.savedIds = [this] { return settings_.monitorSources(); };
        s.savedLabels = [this] { return settings_.monitorLabels(); };
        // Saving runs the real registrar, so the tests below cover its server requests and its
        // update of settings_ too.
        s.save = [this](qint64 id, QStringList ids, QStringList names,
                        QStringList audio) -> QCoro::Task<void> {
            co_await registrar_->save(id, ids, names, audio);
        };
        return s;
    }

    // Opens the dialog without an overlay, so the listing has to be started here; awaiting it
    // means that the rows exist when this returns.
    std::unique_ptr<ShareCameraSourceDialog> open(QList<MediaDevice> devices) {
        auto dialog = std::make_unique<ShareCameraSourceDialog>(sources(devices), meetingId_,
                                                                QStringLiteral("产品周会"));
        dialog->resize(ShareCameraSourceDialog::kWidth, ShareCameraSourceDialog::kHeight);
        dialog->show();
        await(dialog->enumerate());
        return dialog;
    }

    // "mic-x" is known only to the media side. It must appear neither as a video source nor among
    // the audio choices, which come from the host when the host supplies a list.
    const QList<MediaDevice> kDevices{
        {"card-1", "Studio Capture (HDMI)", MediaDeviceKind::VideoInput},
        {"cam-2", "", MediaDeviceKind::VideoInput},
        {"mic-x", "Client Mic", MediaDeviceKind::AudioInput}};

    // Declared before settings_, whose lambdas reach audio_ and media_, and hub_ before audio_,
    // which points into it; destruction then runs in the safe reverse order.
    engine::LocalMessageHub hub_{engine::qtTaskRunner()};
    WindowsAudioDevices audio_{&hub_.appSide()};
    std::shared_ptr<engine::media::FakeMediaHub> media_ =
        std::make_shared<engine::media::FakeMediaHub>();
    DeviceSettings settings_{[this]() -> WindowsAudioDevices& { return audio_; },
                             [this] { return media_; }};
    // Made in SetUp, once the shared client exists.
    std::unique_ptr<CameraApi> cameras_;
    // Uses cameras_ and settings_ by reference, so it has to be destroyed before them.
    std::unique_ptr<CameraSourceRegistrar> registrar_;
    qint64 meetingId_ = 0;
};

TEST_F(ShareCameraSourceDialogTest, ListsTheDevicesWithOnlyTheUsersOwnSourceTicked) {
    auto dialog = open(kDevices);
    // The row indexes used below are only valid with two rows, so this check is fatal.
    ASSERT_EQ(dialog->devices().size(), 2);
    EXPECT_EQ(dialog->title(), "添加监控源到「产品周会」");
    // alice's own source is ticked and named after it; bob's source of the same device id is not.
    EXPECT_TRUE(dialog->checkBox(0)->isChecked());
    EXPECT_EQ(dialog->nameField(0)->text(), "主机位");
    EXPECT_FALSE(dialog->checkBox(1)->isChecked());
    // With no label and no source of alice's to take a name from, the row is named by its
    // position, the second.
    EXPECT_EQ(dialog->nameField(1)->text(), "视频源 2");
    // The host's inputs only, and the capture card paired by its name.
    EXPECT_EQ(dialog->audioOptions().size(), 2);
    // The pairing works on the labels: "Studio Capture (HDMI)" and "Line In (Studio Capture)" have
    // the device name in common, though their ids are unrelated.
    EXPECT_EQ(dialog->audioBox(0)->currentData().toString(), "mic-a");
    EXPECT_EQ(dialog->audioBox(0)->itemText(0), "无（不推音频）");
    EXPECT_EQ(dialog->countLabel()->text(), "已选 1 个视频源");
    EXPECT_TRUE(dialog->addButton()->isEnabled());
    EXPECT_EQ(dialog->nameField(0)->maxLength(), ShareCameraSourceDialog::kNameLimit);
    // Focus exists only if the platform activates the window, so a run where no widget has focus
    // is accepted as well.
    EXPECT_TRUE(dialog->checkBox(0)->hasFocus() || !QApplication::focusWidget());
    testing_support::saveScreen(*dialog, kScreens, "share_camera_source_dialog");

    // Unticking the only chosen row must update the count and disable the button at once, since an
    // empty selection cannot be added.
    dialog->checkBox(0)->setChecked(false);
    EXPECT_EQ(dialog->countLabel()->text(), "已选 0 个视频源");
    EXPECT_FALSE(dialog->addButton()->isEnabled());
}

TEST_F(ShareCameraSourceDialogTest, SavingRegistersBindsAndCloses) {
    auto dialog = open(kDevices);
    dialog->checkBox(1)->setChecked(true);
    // Only spaces, to show that a name is trimmed before it is judged empty.
    dialog->nameField(1)->setText("   ");
    // The spy is created before the save, or the signal would be missed.
    QSignalSpy saved(dialog.get(), &ShareCameraSourceDialog::saved);
    await(dialog->saveAndReport());
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(dialog->savedNotice(), "已为「产品周会」添加 2 路监控源");
    // The blank name falls back to the position among the ticked devices.
    EXPECT_EQ(settings_.monitorSources(), (QStringList{"card-1", "cam-2"}));
    EXPECT_EQ(settings_.monitorLabels(), (QStringList{"主机位", "视频源 2"}));
    // The webcam has no label to pair with a microphone, so its audio id is saved as an empty
    // string, which keeps the three lists the same length.
    EXPECT_EQ(settings_.monitorAudioIds(), (QStringList{"mic-a", ""}));
    const auto list = await(cameras_->getCameraPlayList(meetingId_));
    int alices = 0;
    // Bob's source is still in the meeting, so only alice's entries are counted: the capture card,
    // already there and not doubled, and the newly added webcam.
    for (const auto& item : list) alices += item.isMine(alice_) ? 1 : 0;
    EXPECT_EQ(alices, 2);
}

// A failed save says why in the system's own words: its own message for a refused binding, the
// server's for a refused registration, else the network error; never the failure's own text.
TEST_F(ShareCameraSourceDialogTest, ARefusedBindingIsShownAndNothingIsSaved) {
    // The first case scripts only the meeting's path, so registration succeeds and the binding
    // alone fails. The last one answers with HTML, which holds no message to show, so the general
    // network error is expected.
    const struct {
        const char* name;
        QString path;
        Script script;
        QString shown;
    } cases[] = {
        {"binding refused", QStringLiteral("/meetings/%1/cameras").arg(meetingId_),
         Script::reply(testserver::api_codes::kForbidden),
         QStringLiteral("Exception: ") + CameraSourceRegistrar::kBindRefusedMessage},
        {"registration refused", QStringLiteral("/cameras/register-local"),
         Script::reply(testserver::api_codes::kForbidden, QStringLiteral("无权上报")),
         errMessage(testserver::api_codes::kForbidden, QStringLiteral("无权上报"))},
        {"server error with a message", QStringLiteral("/cameras/register-local"),
         Script::status(500).withMessage(QStringLiteral("服务器繁忙")), QStringLiteral("服务器繁忙")},
        {"gateway page", QStringLiteral("/cameras/register-local"),
         Script::status(502).withRawBody("<html>Bad Gateway</html>"),
         tr(QStringLiteral("common.networkError"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the refusal of an earlier case would still apply and hide the failure that
        // this case is about.
        server_.clearScripts();
        server_.script("POST", c.path, c.script);
        // Each case gets a new dialog, so an error text left by the previous one cannot satisfy
        // the check.
        auto dialog = open(kDevices);
        QSignalSpy saved(dialog.get(), &ShareCameraSourceDialog::saved);
        // The failure does not leave this call as an exception; it ends up in errorText(), where
        // the next checks look for it.
        await(dialog->saveAndReport());
        EXPECT_EQ(saved.count(), 0);
        EXPECT_EQ(dialog->errorText(), QStringLiteral("保存失败: ") + c.shown);
        // This fixture saves no selection beforehand, so an empty list means that the failed save
        // wrote nothing.
        EXPECT_TRUE(settings_.monitorSources().isEmpty());
        // The choice stays for another try.
        EXPECT_TRUE(dialog->checkBox(0)->isChecked());
        EXPECT_TRUE(dialog->addButton()->isEnabled());
        if (c.path.contains(QLatin1String("/meetings/")))
            testing_support::saveScreen(*dialog, kScreens, "share_camera_source_dialog_error");
    }
}

// Opened as the meeting list and the camera grid open it: over a window, listing as it opens.
TEST_F(ShareCameraSourceDialogTest, TheSavedNoticeCountsTheDevicesSaved) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    int reloads = 0;
    // The task is kept and awaited only after the click, because it does not finish while the
    // dialog is open; awaiting it here would block the test.
    auto shown = ShareCameraSourceDialog::showForMeeting(&window, sources(kDevices), meetingId_,
                                                         QStringLiteral("产品周会"),
                                                         [&reloads] { ++reloads; });
    // The dialog is created inside showForMeeting, so it is found as the card of the topmost
    // overlay on the window's host.
    auto* dialog = qobject_cast<ShareCameraSourceDialog*>(
        ModalOverlay::topmostOn(ModalOverlay::hostFor(&window))->card());
    ASSERT_NE(dialog, nullptr);
    // The rows do not exist until the listing ends, and ticking one earlier would use an invalid
    // index.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && dialog->devices().size() == 2; }));
    // The capture card is ticked already, so this makes the two devices that the notice must
    // count.
    dialog->checkBox(1)->setChecked(true);
    dialog->addButton()->click();
    await(std::move(shown));
    // The reload callback must run once for the save as a whole, not once per device.
    EXPECT_EQ(reloads, 1);
    // The dialog is gone by now, so the notice has to belong to the window beneath it.
    ChatSnackBar* notice = windowSnackOf(&window);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("已为「产品周会」添加 2 路监控源"));
}

// The listing goes on after a close, with nothing left to show it in.
TEST_F(ShareCameraSourceDialogTest, AClosedDialogIsNotTouchedByTheListingLeft) {
    // Shared pointers let the test release the listing and read the counter while the listing's
    // coroutines hold the same values, whichever finishes last.
    auto held = std::make_shared<bool>(true);
    auto playLists = std::make_shared<int>(0);
    ShareCameraSourceDialog::Sources s = sources(kDevices);
    s.mediaDevices = [held, devices = kDevices]() -> QCoro::Task<std::optional<QList<MediaDevice>>> {
        while (*held) co_await engine::sleepFor(1ms);
        co_return devices;
    };
    s.playList = [this, playLists](qint64 id) -> QCoro::Task<QList<CameraPlayItem>> {
        // Counts calls to prove that the listing really went on after the close; without it the
        // test could pass because nothing ran any more.
        ++*playLists;
        co_return co_await cameras_->getCameraPlayList(id);
    };
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto shown = ShareCameraSourceDialog::showForMeeting(&window, std::move(s), meetingId_,
                                                         QStringLiteral("产品周会"));
    // A QPointer becomes null when the dialog is deleted, which gives the test a way to wait for
    // that without touching freed memory.
    QPointer<ShareCameraSourceDialog> dialog = qobject_cast<ShareCameraSourceDialog*>(
        ModalOverlay::topmostOn(ModalOverlay::hostFor(&window))->card());
    ASSERT_TRUE(dialog);
    // Confirms that the listing is held at the device step, so the close below does happen in the
    // middle of it.
    ASSERT_TRUE(dialog->isBusy());
    // What the dialog held is overwritten as it goes, so a read of it after the close fails.
    testing_support::ScribbleFreedMemory scribble;
    dialog->cancelButton()->click();
    await(std::move(shown));
    // The listing is released only after the deletion is certain; released earlier, it could
    // finish while the dialog still existed and test nothing.
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    *held = false;
    // The play list is asked for after the devices, so one call shows that the coroutine resumed
    // past its held step with the dialog already deleted.
    EXPECT_TRUE(waitUntil([&] { return *playLists == 1; }));
    // The condition is never true, so this simply keeps the event loop running for 200 ms, giving
    // a late access to the dialog time to show itself.
    waitUntil([] { return false; }, 200ms);
    // A cancelled dialog saved nothing, so the window must not have received a notice.
    EXPECT_EQ(windowSnackOf(&window), nullptr);
}

// The host still offers its microphones here, so audio inputs alone must not make anything
// addable.
TEST_F(ShareCameraSourceDialogTest, WithoutVideoInputsNothingCanBeAdded) {
    auto dialog = open({});
    EXPECT_TRUE(dialog->devices().isEmpty());
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    testing_support::saveScreen(*dialog, kScreens, "share_camera_source_dialog_empty");
}

}  // namespace
}  // namespace app::testing
