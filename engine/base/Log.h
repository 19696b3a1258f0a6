#pragma once
// Debug log: plain lines to stderr (and the trace as "log" events when on).
#include <string>

namespace pb {
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);
// Hook for mirroring log lines elsewhere (the trace); null to remove.
using LogSink = void (*)(const std::string& line);
void setLogSink(LogSink sink);
// Silence stderr output (tests that expect diagnostics can still use the sink).
void setLogQuiet(bool quiet);
}  // namespace pb
