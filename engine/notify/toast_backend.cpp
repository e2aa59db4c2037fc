/*
 * Gives the abstract notification backend its out-of-line virtual destructor.
 */
#include "engine/notify/toast_backend.h"

namespace engine {

ToastBackend::~ToastBackend() = default;

}  // namespace engine
