/*
 * Joins the project folder with three fixed names: "data" gives data\app_assets, data\icudtl.dat
 * and data\app.so.
 */
#include "host/win32/embedding/engine_project.h"

namespace embedding {

EngineProject::EngineProject(const std::wstring& folder)
    : assetsPath(folder + L"\\" + kAssetFolderName),
      icuDataPath(folder + L"\\icudtl.dat"),
      appLibraryPath(folder + L"\\app.so") {}

}  // namespace embedding
