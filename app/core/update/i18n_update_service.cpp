#include "core/update/i18n_update_service.h"

namespace app {

I18nUpdateService& I18nUpdateService::instance() {
    static I18nUpdateService service;
    return service;
}

QCoro::Task<bool> I18nUpdateService::checkAndUpdate() {
    co_return false;
}

}  // namespace app
