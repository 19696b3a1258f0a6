#pragma once
// Process-wide trace of observable effects, one JSON object per line:
//   {"t": <seconds, ms precision>, "event": "<kind>", ...fields}
// Off (and nearly free) until open() is given a file. Writes are serialised, so
// any thread may emit; each line is flushed at once so a killed process leaves
// only whole lines.
//
// Kinds and their fields:
//   scene, popup   class
//   sound          file, loop, id
//   sound-stop     id | all:true
//   music          action (play|stop|pause|resume|volume), file, loop, volume
//   duck           gain (the music's ducking under a voice line: 0.4 down, 1 up), fade (s)
//   animation      file, node, name, loop
//   frame          file, node, frame, paused
//   bridge-out, bridge-in   json (the message text)
//   open-url       url, handed (given to the desktop opener)
//   store          key, type (bool|int|string), value
//   http           url, tag, status (0 when no response), ok
//   download       url, path, ok
//   capture        path, ok
//   log            text
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

typedef struct json_t json_t;

namespace pb {

class TraceEvent;

class Trace {
public:
    // Starts a fresh file (truncates). False if it cannot be opened (errno says why).
    [[nodiscard]] static bool open(const std::string& path);
    // False when a line could not be written (disk full, closed pipe...).
    static bool close();
    // Reason the first line that failed could not be written; "" while all went out.
    static std::string writeError();
    static bool enabled();

    // Simulated seconds; the director installs its frame clock. Default: 0.
    // Called under the trace lock from whichever thread emits.
    static void setClock(std::function<double()> clock);
    static double now();

    // Mirror pb::log lines into the trace as "log" events.
    static void setLogMirror(bool on);

    // Builder: Trace::event("sound").str("file", f).boolean("loop", l).num("id", id).emit();
    static TraceEvent event(const char* kind);

    // Writes one line built from a Jansson object holding the fields (stolen).
    static void emitObject(const char* kind, json_t* fields);
};

class TraceEvent {
public:
    explicit TraceEvent(const char* kind);
    ~TraceEvent();
    TraceEvent(TraceEvent&& o) noexcept;
    TraceEvent(const TraceEvent&) = delete;
    TraceEvent& operator=(const TraceEvent&) = delete;

    TraceEvent& str(const char* key, const std::string& value);
    TraceEvent& boolean(const char* key, bool value);
    TraceEvent& integer(const char* key, long long value);
    TraceEvent& real(const char* key, double value);
    TraceEvent& null(const char* key);
    template <class N>
    TraceEvent& num(const char* key, N value) {
        if constexpr (std::is_floating_point_v<N>) return real(key, static_cast<double>(value));
        else return integer(key, static_cast<long long>(value));
    }
    // Writes the line (once); later calls do nothing.
    void emit();

private:
    const char* _kind;
    json_t* _fields = nullptr;  // null when tracing is off
};

}  // namespace pb
