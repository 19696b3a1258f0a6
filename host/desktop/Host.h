#pragma once
// The desktop host: runs the game in a window, headless or logic-only, plays
// an input script, writes the trace. Returns the process exit status.
namespace tt::host {
int runHost(int argc, const char* const* argv);
}
