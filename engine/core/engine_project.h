#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Where the application lies and how it is started. Paths may be relative: they are resolved
// against the folder of the running executable.
struct EngineProject {
    std::string assetsPath;   // the application's asset folder
    std::string icuDataPath;  // kept for the Windows embedding; unused by the Qt engine
    std::string appLibraryPath;
    std::string entrypoint;   // empty: the library's default entry
    std::vector<std::string> entrypointArguments;
    int32_t engineOptions[3] = {0, 0, 0};

    // The deployed layout: <folder>/app_assets, <folder>/icudtl.dat, <folder>/app.so.
    static EngineProject fromFolder(const std::string& folder);
};

// Name of the asset folder inside the project folder.
inline constexpr const char* kAssetFolderName = "app_assets";
// Symbol the engine calls when the project names no entry point.
inline constexpr const char* kDefaultEntrypoint = "engine_app_main";

}  // namespace engine
