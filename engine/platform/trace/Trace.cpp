/*
 * Writes events as JSON lines to one file shared by the whole process. A TraceEvent gathers its
 * fields in a Jansson object that exists only if tracing was on when the event was built; emit()
 * gives that object to Trace::emitObject(), which adds the time and writes the line under the
 * mutex. An atomic flag lets callers find tracing off without taking that mutex.
 */
#include "engine/platform/trace/Trace.h"

#include <jansson.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/platform/Utf8.h"

namespace pb {

namespace {

// The flag on follows whether file is open and can be read without the mutex; the other members
// are touched only with it held.
struct TraceState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::function<double()> clock;
    std::atomic<bool> on{false};
    std::string writeError;  // first failed write
};

// Keeps the first reason only. An err of 0 becomes EIO, so a failure that set no errno still
// leaves a text, and close() can report it.
void noteWriteError(TraceState& s, int err) {
    if (s.writeError.empty()) s.writeError = std::strerror(err ? err : EIO);
}

TraceState& state() {
    static TraceState* s = new TraceState();  // outlives static destructors of emitters
    return *s;
}

// json_stringn refuses invalid UTF-8 and returns null, so the text is sanitized and tried again.
// The empty string is the last resort.
json_t* jsonText(const std::string& s) {
    json_t* j = json_stringn(s.data(), s.size());
    if (!j) {
        std::string clean = utf8::sanitize(s);
        j = json_stringn(clean.data(), clean.size());
    }
    return j ? j : json_string("");
}

// Emitting takes the state mutex, which is not recursive. With the mirror on, anything run under
// that mutex, the installed clock included, must therefore not log.
void logMirror(const std::string& line) {
    Trace::event("log").str("text", line).emit();
}

}  // namespace

bool Trace::open(const std::string& path) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    s.writeError.clear();
    s.file = std::fopen(path.c_str(), "w");
    s.on.store(s.file != nullptr, std::memory_order_release);
    return s.file != nullptr;
}

bool Trace::close() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.on.store(false, std::memory_order_release);
    if (s.file) {
        errno = 0;
        // Closing flushes what is still buffered, so a failure here counts as a failed write too.
        if (std::fclose(s.file) != 0) noteWriteError(s, errno);
        s.file = nullptr;
    }
    return s.writeError.empty();
}

std::string Trace::writeError() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.writeError;
}

bool Trace::enabled() { return state().on.load(std::memory_order_acquire); }

void Trace::setClock(std::function<double()> clock) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.clock = std::move(clock);
}

double Trace::now() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.clock ? s.clock() : 0.0;
}

void Trace::setLogMirror(bool on) { setLogSink(on ? &logMirror : nullptr); }

TraceEvent Trace::event(const char* kind) { return TraceEvent(kind); }

// Takes over the reference to fields on every path, also when nothing is written.
void Trace::emitObject(const char* kind, json_t* fields) {
    auto& s = state();
    if (!enabled()) {
        json_decref(fields);
        return;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    // Checked again because close() may have run between the enabled() test and the lock.
    if (!s.file) {
        json_decref(fields);
        return;
    }
    // The clock is called directly, as now() would lock the mutex a second time.
    double t = s.clock ? s.clock() : 0.0;
    if (!std::isfinite(t)) t = 0.0;
    // Rounds to milliseconds: 1.23456 becomes 1235 / 1000 = 1.235. A small negative time such as
    // -0.0002 rounds to -0.0, which equals 0.0 and is replaced by it on the next line.
    t = std::round(t * 1000.0) / 1000.0;
    if (t == 0.0) t = 0.0;  // no "-0.0"

    json_t* line = json_object();
    json_object_set_new(line, "t", json_real(t));
    json_object_set_new(line, "event", jsonText(kind ? kind : ""));
    if (fields) {
        const char* key;
        json_t* value;
        json_object_foreach(fields, key, value) {
            // The line's own time and kind win over fields of the same name.
            if (std::string(key) == "t" || std::string(key) == "event") continue;
            json_object_set(line, key, value);
        }
        json_decref(fields);
    }
    char* text = json_dumps(line, JSON_COMPACT | JSON_REAL_PRECISION(15));
    json_decref(line);
    if (text) {
        errno = 0;
        if (std::fputs(text, s.file) < 0 || std::fputc('\n', s.file) == EOF || std::fflush(s.file) != 0)
            noteWriteError(s, errno);
        std::free(text);
    }
}

// The kind is kept as a pointer, so its text must outlive the event. With tracing off _fields
// stays null, which turns the setters and emit() into no-ops.
TraceEvent::TraceEvent(const char* kind) : _kind(kind) {
    if (Trace::enabled()) _fields = json_object();
}

TraceEvent::~TraceEvent() {
    if (_fields) json_decref(_fields);
}

TraceEvent::TraceEvent(TraceEvent&& o) noexcept : _kind(o._kind), _fields(o._fields) {
    o._fields = nullptr;
}

TraceEvent& TraceEvent::str(const char* key, const std::string& value) {
    if (_fields) json_object_set_new(_fields, key, jsonText(value));
    return *this;
}

TraceEvent& TraceEvent::boolean(const char* key, bool value) {
    if (_fields) json_object_set_new(_fields, key, json_boolean(value));
    return *this;
}

TraceEvent& TraceEvent::integer(const char* key, long long value) {
    if (_fields) json_object_set_new(_fields, key, json_integer(value));
    return *this;
}

TraceEvent& TraceEvent::real(const char* key, double value) {
    // JSON has no NaN or infinity, so these are written as null.
    if (_fields) json_object_set_new(_fields, key, std::isfinite(value) ? json_real(value) : json_null());
    return *this;
}

TraceEvent& TraceEvent::null(const char* key) {
    if (_fields) json_object_set_new(_fields, key, json_null());
    return *this;
}

void TraceEvent::emit() {
    if (!_fields) return;
    json_t* f = _fields;
    // Cleared before the hand-over, so neither a second emit() nor the destructor touches the
    // object again.
    _fields = nullptr;
    Trace::emitObject(_kind, f);
}

}  // namespace pb
