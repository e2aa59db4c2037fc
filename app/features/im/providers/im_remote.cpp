/*
 * Supplies the default upload from a path, which fails unless a remote overrides it.
 */
#include "features/im/providers/im_remote.h"

#include <stdexcept>

namespace app {

ImRemote::~ImRemote() = default;

QCoro::Task<ImUploadResult> ImRemote::uploadFileFromPath(QString, QString) {
    throw std::runtime_error("this remote cannot upload from a path");
    // Never reached, but it makes this a coroutine: the error arrives through the task, not at the
    // call.
    co_return ImUploadResult{};
}

}  // namespace app
