// A stand-in application library: writes the start arguments it receives, one per line, to the
// file named by QUENLO_TEST_ARGUMENTS_FILE, so that a test can see what the host handed on.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/win32/embedding/engine_embedding.h"

extern "C" __declspec(dllexport) int engine_app_main(const embedding::AppStartInfo* info) {
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"QUENLO_TEST_ARGUMENTS_FILE", path, MAX_PATH)) return 0;
    FILE* out = _wfopen(path, L"wb");
    if (!out) return 0;
    std::fprintf(out, "count=%zu\n", info->arguments->size());
    for (const std::string& argument : *info->arguments) std::fprintf(out, "[%s]\n", argument.c_str());
    std::fclose(out);
    return 0;
}
