// quenlo: the Windows host program. Prepares the process (console, COM), builds the engine
// project from "data", hands the command-line arguments to the application, creates the hidden
// main window and runs the message loop until the window is destroyed.
#include <windows.h>

#include <objbase.h>

#include "host/win32/command_line.h"
#include "host/win32/debug_console.h"
#include "host/win32/embedding/engine_project.h"
#include "host/win32/engine_window.h"

namespace {
constexpr wchar_t kProjectFolder[] = L"data";
constexpr wchar_t kTitle[] = L"Tavrin";
constexpr POINT kOrigin = {10, 10};
constexpr SIZE kSize = {960, 640};
constexpr int kExitCreateFailed = 1;
}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    // Share the console of a parent command prompt; open one only for a debugger started from the desktop.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) host::OpenDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    embedding::EngineProject project(kProjectFolder);
    project.entrypointArguments = host::CommandLineArgumentsUtf8();

    host::EngineWindow window(project);
    if (!window.Create(kTitle, kOrigin, kSize)) return kExitCreateFailed;
    window.SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}
