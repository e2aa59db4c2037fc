/*
 * Gives the process a new console and rebinds the C, C++ and engine output streams to it.
 */
#include "host/win32/debug_console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

#include "host/win32/embedding/engine_embedding.h"

namespace host {

void OpenDebugConsole() {
    // Fails when a console is already attached; the streams then stay as they are.
    if (!AllocConsole()) return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    embedding::ResyncOutputStreams();
}

}  // namespace host
