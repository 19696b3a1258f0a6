/*
 * Formats messages, folds each into a single line and hands it to the output and then to the sink.
 * The printf-style functions go through vlog into logLine, which is the one place where lines
 * leave. All settings are separate atomics, so they can be changed while other threads log.
 */
#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace pb {

namespace {
std::atomic<LogSink> g_sink{nullptr};
std::atomic<LogOutput> g_output{nullptr};
std::atomic<bool> g_quiet{false};
std::atomic<LogLevel> g_shown{LogLevel::Warning};

void printToStderr(LogLevel level, const std::string& line) {
    // Levels grow from Error to Debug, so a greater value is less severe.
    if (level > g_shown.load()) return;
    const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
}

// Drops trailing breaks and turns each inner run of breaks into one separator: "a\r\n\nb\n"
// becomes "a / b". Text made only of breaks gives an empty line.
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t end = text.find_last_not_of("\r\n");
    for (size_t i = 0; end != std::string::npos && i <= end; ++i) {
        char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            out += " / ";
            while (i + 1 <= end && (text[i + 1] == '\n' || text[i + 1] == '\r')) ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void vlog(LogLevel level, const char* fmt, va_list ap) {
    // Longer messages are cut to 2047 characters plus the terminator; calling logLine directly has
    // no such limit.
    char buf[2048];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    logLine(level, buf);
}
}  // namespace

void setLogSink(LogSink sink) { g_sink = sink; }
void setLogQuiet(bool quiet) { g_quiet = quiet; }
void setLogOutput(LogOutput output) { g_output = output; }
void setLogShownLevel(LogLevel level) { g_shown = level; }
LogLevel logShownLevel() { return g_shown; }

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return "error";
        case LogLevel::Warning: return "warning";
        case LogLevel::Info: return "info";
        case LogLevel::Debug: return "debug";
    }
    return "debug";
}

void logLine(LogLevel level, const std::string& text) {
    const std::string line = text.find_first_of("\r\n") == std::string::npos ? text : oneLine(text);
    // Quiet mode holds back the output alone; the sink below still gets the line.
    if (!g_quiet) {
        LogOutput out = g_output;
        (out ? out : &printToStderr)(level, line);
    }
    if (LogSink sink = g_sink) sink(line);
}

void logLine(const std::string& line) { logLine(LogLevel::Debug, line); }

// A macro, since va_start has to run in the variadic function itself and needs its last named
// parameter, fmt.
#define PB_LOG_AT(level)        \
    va_list ap;                 \
    va_start(ap, fmt);          \
    vlog(level, fmt, ap);       \
    va_end(ap)

void log(const char* fmt, ...) { PB_LOG_AT(LogLevel::Debug); }
void logInfo(const char* fmt, ...) { PB_LOG_AT(LogLevel::Info); }
void logWarning(const char* fmt, ...) { PB_LOG_AT(LogLevel::Warning); }
void logError(const char* fmt, ...) { PB_LOG_AT(LogLevel::Error); }

#undef PB_LOG_AT

}  // namespace pb
