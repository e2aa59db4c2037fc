/*
 * Derives the deployed layout's paths from one folder by plain concatenation, without checking
 * that anything exists.
 */
#include "engine/core/engine_project.h"

namespace engine {

EngineProject EngineProject::fromFolder(const std::string& folder) {
    EngineProject p;
    p.assetsPath = folder + "/" + kAssetFolderName;
    p.icuDataPath = folder + "/icudtl.dat";
    p.appLibraryPath = folder + "/app.so";
    return p;
}

}  // namespace engine
