#pragma once

#include <QCoroTask>

namespace app {

// Downloads the server's language packs whose version differs from the installed one. For now it
// asks the server nothing and installs nothing.
class I18nUpdateService {
public:
    static I18nUpdateService& instance();

    I18nUpdateService(const I18nUpdateService&) = delete;
    I18nUpdateService& operator=(const I18nUpdateService&) = delete;

    // True when at least one pack was installed by this call. Never throws.
    QCoro::Task<bool> checkAndUpdate();

private:
    I18nUpdateService() = default;
};

}  // namespace app
