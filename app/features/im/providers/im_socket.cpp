/*
 * Holds the socket interface's out-of-line destructor and nothing else.
 */
#include "features/im/providers/im_socket.h"

namespace app {

ImSocket::~ImSocket() = default;

}  // namespace app
