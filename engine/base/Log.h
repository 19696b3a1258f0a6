#pragma once
// The log: one line per call, with a level. Every line goes to the output
// (the platform's log; on the desktop standard error, filtered by level) and
// to the mirror (the trace, when on), which keeps every line whatever its level.
#include <string>

namespace pb {

enum class LogLevel { Error, Warning, Info, Debug };

// Debug level: diagnostics that carry no behaviour.
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);  // debug
// Line breaks inside the text become " / ": a record is always one line.
void logLine(LogLevel level, const std::string& line);

// The platform's log. The default prints lines at or above the shown level to
// stderr, warnings and errors with a "warning: " / "error: " prefix.
using LogOutput = void (*)(LogLevel level, const std::string& line);
void setLogOutput(LogOutput output);  // null: the default
// Lines less severe than this are not printed by the default output (default: Warning).
void setLogShownLevel(LogLevel level);
LogLevel logShownLevel();
const char* logLevelName(LogLevel level);

// Mirror of every line (the trace); null to remove.
using LogSink = void (*)(const std::string& line);
void setLogSink(LogSink sink);
// Silence the output (tests that expect diagnostics can still use the sink).
void setLogQuiet(bool quiet);
}  // namespace pb
