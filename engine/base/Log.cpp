#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>

namespace pb {

static LogSink g_sink = nullptr;
static bool g_quiet = false;

void setLogSink(LogSink sink) { g_sink = sink; }
void setLogQuiet(bool quiet) { g_quiet = quiet; }

void logLine(const std::string& line) {
    if (!g_quiet) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (g_sink) g_sink(line);
}

void log(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    logLine(buf);
}

}  // namespace pb
