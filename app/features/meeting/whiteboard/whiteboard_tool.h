#pragma once

#include <QString>

namespace app {

// On the wire as its name: "pen", "eraser".
enum class WhiteboardTool { pen, eraser };

QString whiteboardToolName(WhiteboardTool tool);
// Any name but "eraser" is a pen.
WhiteboardTool whiteboardToolFromName(const QString& name);

}  // namespace app
