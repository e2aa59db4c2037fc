/*
 * Hosts the engine inside a Win32 program. EngineViewController creates the view window, then an
 * Engine, and keeps the engine only if Start succeeds. Start loads the application library and
 * hands its entry function the application end of a local message hub, while plug-ins use the host
 * end through their registrars. Window messages reach plug-ins through the delegates they
 * register. Shutdown runs the hooks first, then drops delegates, registrars and finally the hub
 * and its task runner.
 */
#include "host/win32/embedding/engine_embedding.h"

#include <cstdio>
#include <iostream>

#include "engine/channels/local_message_hub.h"
#include "host/win32/embedding/win32_task_runner.h"

namespace embedding {
namespace {

constexpr wchar_t kViewWindowClass[] = L"QuenloEngineView";
constexpr UINT kDefaultDpi = 96;

// Resolves a project path against the executable's folder, as the engine does.
std::wstring ResolveAgainstExecutable(const std::wstring& path) {
    // Paths with a drive letter or a leading double backslash are returned unchanged. Others are
    // appended to the executable's folder: data\x beside C:\App\host.exe becomes C:\App\data\x.
    if (path.size() > 1 && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'))) return path;
    wchar_t module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module, length);
    const size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    return folder + path;
}

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The failure value has every bit set, including the directory bit, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        // BeginPaint also marks the area as painted; without it Windows would keep sending
        // WM_PAINT.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(window, &paint);
        return 0;
    }
    // Claims the background is erased, because WM_PAINT fills the whole area itself.
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterViewWindowClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ViewWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kViewWindowClass;
    RegisterClassW(&windowClass);
}

}  // namespace

// The task runner goes after the hub so that no task runs against a destroyed hub.
struct Engine::Runtime {
    // Must be declared first, as the hub's initialiser uses it.
    Win32TaskRunner taskRunner;
    engine::LocalMessageHub hub{taskRunner.runner()};
};

engine::BinaryMessenger* PluginRegistrar::messenger() const { return engine_->messenger(); }

void PluginRegistrar::RegisterTopLevelWindowProcDelegate(TopLevelWindowProcDelegate delegate) {
    engine_->windowProcDelegates_.push_back(std::move(delegate));
}

Engine::Engine() : runtime_(std::make_unique<Runtime>()) {}

Engine::~Engine() {
    // Each hook is removed before it runs, so a hook may add another and the loop will still reach
    // it. The runtime is alive throughout.
    while (!shutdownHooks_.empty()) {
        auto hook = std::move(shutdownHooks_.back());
        shutdownHooks_.pop_back();
        if (hook) hook();
    }
    windowProcDelegates_.clear();
    registrars_.clear();
    runtime_.reset();
    // The application library stays mapped: the process ends soon after its engine.
}

bool Engine::Start(const EngineProject& project) {
    // Kept in a member because the application receives a pointer to this vector, not a copy.
    arguments_ = project.entrypointArguments;
    if (!runtime_->taskRunner.isValid()) return false;
    if (!IsDirectory(ResolveAgainstExecutable(project.assetsPath))) return false;
    const std::wstring library = ResolveAgainstExecutable(project.appLibraryPath);
    if (!IsFile(library)) return true;  // no application: the engine runs empty
    app_ = LoadLibraryW(library.c_str());
    if (!app_) return false;
    const std::string symbol = project.entrypoint.empty() ? kDefaultEntrypoint : project.entrypoint;
    auto entry = reinterpret_cast<AppEntry>(reinterpret_cast<void*>(GetProcAddress(app_, symbol.c_str())));
    if (!entry) return false;
    // This struct lives only for the entry call; the messenger and arguments it points to belong
    // to the engine.
    const AppStartInfo info{appMessenger(), &arguments_};
    return entry(&info) == 0;
}

engine::BinaryMessenger* Engine::messenger() { return &runtime_->hub.hostSide(); }
engine::BinaryMessenger* Engine::appMessenger() { return &runtime_->hub.appSide(); }

PluginRegistrar* Engine::GetRegistrarForPlugin(const std::string& pluginName) {
    for (auto& [name, registrar] : registrars_) {
        if (name == pluginName) return registrar.get();
    }
    // Registrars are held by pointer, so those already given out stay valid when the vector grows.
    registrars_.emplace_back(pluginName, std::make_unique<PluginRegistrar>(this, pluginName));
    return registrars_.back().second.get();
}

std::optional<LRESULT> Engine::HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A delegate must not register another from inside this loop, since growing the vector would
    // invalidate the iterators.
    for (auto it = windowProcDelegates_.rbegin(); it != windowProcDelegates_.rend(); ++it) {
        if (auto result = (*it)(window, message, wparam, lparam)) return result;
    }
    return std::nullopt;
}

void Engine::ReloadSystemFonts() { ++fontReloads_; }

void Engine::RecordPluginRegistration(const std::string& pluginName) { registeredPlugins_.push_back(pluginName); }

void Engine::AddShutdownHook(std::function<void()> hook) { shutdownHooks_.push_back(std::move(hook)); }

EngineViewController::EngineViewController(int width, int height, const EngineProject& project) {
    RegisterViewWindowClass();
    // Created under the message-only parent; the host re-parents it into its window.
    HWND window = CreateWindowExW(0, kViewWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                  HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return;
    view_ = std::make_unique<EngineView>(window);
    std::unique_ptr<Engine> engine(new Engine());
    // If Start fails, the view remains but engine() is null, so callers must check both.
    if (engine->Start(project)) engine_ = std::move(engine);
}

EngineViewController::~EngineViewController() {
    // The engine goes first, so shutdown hooks run while the view window still exists.
    engine_.reset();
    if (view_) {
        DestroyWindow(view_->GetNativeWindow());
        view_.reset();
    }
}

void EngineViewController::ForceRedraw() {
    if (!view_) return;
    ++redraws_;
    InvalidateRect(view_->GetNativeWindow(), nullptr, FALSE);
}

UINT GetDpiForMonitor(HMONITOR monitor) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        auto fn = reinterpret_cast<GetDpiForMonitorFn>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0, y = 0;
        // The function is called only while the library is loaded. A missing export, a failed call
        // or a zero DPI leads to the screen's own DPI below.
        const bool ok = fn && SUCCEEDED(fn(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0;
        FreeLibrary(shcore);
        if (ok) return x;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

void ResyncOutputStreams() {
    // A stream that failed an earlier write ignores later output until its error state is cleared.
    std::cout.clear();
    std::cerr.clear();
    std::fflush(stdout);
}

}  // namespace embedding
