#pragma once

#include <QString>

namespace app::meeting_code {

// A meeting code as typed or pasted, reduced to its decimal digits ("12-34 56" is "123456").
QString clean(const QString& typed);

}  // namespace app::meeting_code
