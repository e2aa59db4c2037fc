/*
 * Opens the main window with its engine and checks what creation sets up, how window messages are
 * routed and in which order things are torn down. Each test builds an EngineWindow on a project
 * and calls Create, which provides the controller, engine and view. Messages are offered to the
 * engine first, and the window handles only those the engine leaves. Channel calls are made from
 * the application's end and pump messages until the answer arrives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/channels/event_channel.h"
#include "engine/channels/method_channel.h"
#include "host/win32/embedding/plugin_registrations.h"
#include "host/win32/engine_window.h"
#include "host/win32/text_conversion.h"
#include "tests/win32/support/message_pump.h"

namespace {

using engine::EncodableValue;
using host::EngineWindow;
using win32_test::PumpUntil;

constexpr POINT kOrigin = {10, 10};
constexpr SIZE kSize = {960, 640};

// Compared element by element, so a change in the order of registration fails as much as a missing
// plugin.
const std::vector<std::string> kPluginOrder = {
    embedding::kAudioPlaybackPlugin,  embedding::kConnectivityPlugin,    embedding::kSecondaryWindowsPlugin,
    embedding::kFileSelectorPlugin,   embedding::kWebRtcPlugin,          embedding::kMediaClientPlugin,
    embedding::kVideoPlayerLibsPlugin, embedding::kVideoOutputPlugin,    embedding::kPermissionPlugin,
    embedding::kScreenGeometryPlugin, embedding::kSqliteLibsPlugin,      embedding::kTrayPlugin,
    embedding::kSystemVolumePlugin,   embedding::kWindowControlPlugin};

// A project folder of its own (absolute, so that it does not depend on the executable's place).
class ProjectFolder {
public:
    ProjectFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW returns a path that ends in a backslash, so the name is appended directly.
        folder_ = std::wstring(temp) + L"quenlo_engine_window_test";
        // If the folder is left over from an earlier run, the call fails without harm and the
        // folder is used again.
        CreateDirectoryW(folder_.c_str(), nullptr);
        CreateDirectoryW((folder_ + L"\\" + embedding::kAssetFolderName).c_str(), nullptr);
    }
    ~ProjectFolder() {
        // RemoveDirectoryW removes only empty folders, so the inner one has to go first.
        RemoveDirectoryW((folder_ + L"\\" + embedding::kAssetFolderName).c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    const std::wstring& path() const { return folder_; }

private:
    std::wstring folder_;
};

std::optional<engine::MethodResponse> CallFromApp(embedding::Engine* engine, const std::string& channel,
                                                  const std::string& method, const EncodableValue& arguments = {}) {
    // Stays empty if the pumping ends without an answer, which callers check before reading it.
    std::optional<engine::MethodResponse> response;
    engine::MethodChannel(engine->appMessenger(), channel)
        .invokeMethod(method, arguments, [&](engine::MethodResponse r) { response = std::move(r); });
    PumpUntil([&] { return response.has_value(); });
    return response;
}

class EngineWindowTest : public testing::Test {
protected:
    EngineWindowTest() : project_(folder_.path()) {}

    // Declared before the project, whose constructor argument is this folder's path; it is also
    // removed only after the project is gone.
    ProjectFolder folder_;
    embedding::EngineProject project_;
};

TEST_F(EngineWindowTest, StartsTheEngineWithPluginsChannelsAndItsViewAttached) {
    EngineWindow window(project_);
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kSize));
    embedding::EngineViewController* controller = window.controller();
    ASSERT_NE(controller, nullptr);
    embedding::Engine* engine = controller->engine();
    ASSERT_NE(engine, nullptr);

    EXPECT_EQ(engine->registeredPlugins(), kPluginOrder);
    EXPECT_EQ(controller->redrawCount(), 1);
    EXPECT_FALSE(IsWindowVisible(window.GetHandle())) << "the application shows the window";

    HWND view = controller->view()->GetNativeWindow();
    EXPECT_EQ(GetParent(view), window.GetHandle());
    const RECT client = window.ClientArea();
    RECT viewRect{};
    GetClientRect(view, &viewRect);
    // Client rectangles start at (0, 0), so equal right and bottom edges mean that the view fills
    // the window.
    EXPECT_EQ(viewRect.right, client.right);
    EXPECT_EQ(viewRect.bottom, client.bottom);

    const auto devices = CallFromApp(engine, "tavrin.audio_devices", "enumerate");
    ASSERT_TRUE(devices && devices->isSuccess());
    EXPECT_TRUE(devices->value().isList());

    // "setRoundCorners" reaches this window through the callback.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const auto square = CallFromApp(engine, "tavrin.screenshot", "setRoundCorners", EncodableValue(false));
    ASSERT_TRUE(square && square->isSuccess());
    // GetWindowRgn returns ERROR for a window without a region, which is how square corners look.
    // With round corners it copies the window's region into the given one.
    EXPECT_EQ(GetWindowRgn(window.GetHandle(), region), ERROR);
    const auto round = CallFromApp(engine, "tavrin.screenshot", "setRoundCorners", EncodableValue(true));
    ASSERT_TRUE(round && round->isSuccess());
    EXPECT_NE(GetWindowRgn(window.GetHandle(), region), ERROR);
    // GetWindowRgn only fills this region with a copy, so it still belongs to the test.
    DeleteObject(region);
}

TEST_F(EngineWindowTest, MissingAssetFolderFailsTheCreation) {
    // The parent folder exists but "absent" is never created, so there is no asset folder below
    // it.
    embedding::EngineProject broken(folder_.path() + L"\\absent");
    EngineWindow window(broken);
    EXPECT_FALSE(window.Create(L"Tavrin", kOrigin, kSize));
}

TEST_F(EngineWindowTest, AMessageTheEngineTakesNeverReachesTheBaseHandler) {
    EngineWindow window(project_);
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kSize));
    embedding::Engine* engine = window.controller()->engine();
    HWND view = window.controller()->view()->GetNativeWindow();
    RECT before{};
    GetClientRect(view, &before);

    constexpr LRESULT kTaken = 4242;
    // A returned value means that the message is taken and becomes its result; nullopt passes it
    // on to the window's own handling.
    engine->GetRegistrarForPlugin(embedding::kWindowControlPlugin)
        ->RegisterTopLevelWindowProcDelegate([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_SIZE || message == WM_APP + 7) return kTaken;
            return std::nullopt;
        });
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_APP + 7, 0, 0), kTaken);
    // Resizing sends WM_SIZE before the call returns. The new size differs from the 960 by 640 of
    // creation, so a view that followed it would show.
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT after{};
    GetClientRect(view, &after);
    EXPECT_EQ(after.right, before.right) << "the engine took WM_SIZE, so the view was not resized";
}

TEST_F(EngineWindowTest, FontChangeReloadsTheEnginesFonts) {
    EngineWindow window(project_);
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kSize));
    // SendMessageW returns after the message is handled, so the count can be read without pumping.
    SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(window.controller()->engine()->fontReloadCount(), 1);
}

// Every engine gets the plugins in the same order, while the two host channels belong to the main
// window's engine.
TEST_F(EngineWindowTest, SecondaryEnginesGetThePluginsButNotTheHostChannels) {
    EngineWindow window(project_);
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kSize));
    auto secondary = embedding::SecondaryWindowsPluginCreateWindow(project_, 3, "{\"title\":\"join\"}");
    ASSERT_NE(secondary->engine(), nullptr);
    EXPECT_EQ(secondary->engine()->registeredPlugins(), kPluginOrder);
    // The window's number, 3, arrives as text between a fixed marker and the caller's own argument
    // string.
    EXPECT_EQ(secondary->engine()->entrypointArguments(),
              (std::vector<std::string>{"multi_window", "3", "{\"title\":\"join\"}"}));
    for (const char* channel : {"tavrin.audio_devices", "tavrin.screenshot"}) {
        const auto response = CallFromApp(secondary->engine(), channel, "enumerate");
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->isNotImplemented()) << channel;
    }
}

TEST_F(EngineWindowTest, ChannelsAreGoneBeforeTheEngineShutsDown) {
    EngineWindow window(project_);
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kSize));
    embedding::Engine* engine = window.controller()->engine();

    bool hookRan = false;
    std::optional<engine::MethodResponse> methodsAtShutdown;
    std::optional<engine::MethodError> eventsAtShutdown;
    // The hook runs during shutdown, while the engine still carries messages. Calls made from it
    // therefore show whether the channels' handlers were withdrawn beforehand.
    engine->AddShutdownHook([&] {
        hookRan = true;
        methodsAtShutdown = CallFromApp(engine, "tavrin.audio_devices", "enumerate");
        auto subscription = engine::EventChannel(engine->appMessenger(), "tavrin.audio_devices.events")
                                .listen({}, [](const EncodableValue&) {},
                                        [&](const engine::MethodError& e) { eventsAtShutdown = e; });
        // The listen is refused through the error callback, so this waits for that and not for an
        // event.
        PumpUntil([&] { return eventsAtShutdown.has_value(); });
    });
    // DestroyWindow works synchronously: the hook has run when it returns, while the locals it
    // refers to still exist. The engine pointer must not be used after this.
    DestroyWindow(window.GetHandle());

    ASSERT_TRUE(hookRan);
    EXPECT_EQ(window.controller(), nullptr);
    ASSERT_TRUE(methodsAtShutdown);
    EXPECT_TRUE(methodsAtShutdown->isNotImplemented());
    ASSERT_TRUE(eventsAtShutdown);
    // This code says that nobody serves the stream any more, which sets it apart from an error
    // raised by a live handler.
    EXPECT_EQ(eventsAtShutdown->code, engine::EventChannel::kNoStreamHandlerCode);
}

}  // namespace
