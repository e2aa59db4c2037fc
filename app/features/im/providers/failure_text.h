#pragma once

#include <QString>
#include <exception>

namespace app {

// The text of a caught failure as the IM states show and log it: the toString() of the client's
// own errors, what() of any other exception.
QString failureText(const std::exception_ptr& failure);

}  // namespace app
