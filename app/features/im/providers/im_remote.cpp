#include "features/im/providers/im_remote.h"

namespace app {

ImRemote::~ImRemote() = default;

}  // namespace app
