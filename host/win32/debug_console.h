#pragma once

namespace host {

// Opens a console window of its own and points standard output and standard error at it.
void OpenDebugConsole();

}  // namespace host
