#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace embedding {

// Name of the application's asset folder inside the project folder.
inline constexpr wchar_t kAssetFolderName[] = L"app_assets";
// Symbol called in the application library when the project names no entry point.
inline constexpr char kDefaultEntrypoint[] = "engine_app_main";

// Where the application lies and how the engine starts it. The paths stay relative; the
// engine resolves them against the executable's folder.
struct EngineProject {
    // <folder>\app_assets, <folder>\icudtl.dat, <folder>\app.so.
    explicit EngineProject(const std::wstring& folder);

    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    std::string entrypoint;  // empty: kDefaultEntrypoint
    std::vector<std::string> entrypointArguments;
    int32_t engineOptions[3] = {0, 0, 0};
};

}  // namespace embedding
