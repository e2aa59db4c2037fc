/*
 * Maps the drawing tool to its name in messages and back; the comparison is exact, so "Eraser"
 * gives the pen.
 */
#include "features/meeting/whiteboard/whiteboard_tool.h"

namespace app {

QString whiteboardToolName(WhiteboardTool tool) {
    return tool == WhiteboardTool::eraser ? QStringLiteral("eraser") : QStringLiteral("pen");
}

WhiteboardTool whiteboardToolFromName(const QString& name) {
    return name == QLatin1String("eraser") ? WhiteboardTool::eraser : WhiteboardTool::pen;
}

}  // namespace app
