/*
 * Decides what happens to a link the app wants opened. open() takes a snapshot of the shared
 * settings, checks the link with isOpenable(), then gives it to the handler if one is set, or else
 * to the desktop opener if that is switched on. The setters and open() share one mutex-guarded
 * Settings object, so changes affect later calls only.
 */
#include "engine/platform/openurl/OpenURL.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <mutex>
#include <thread>

#include "engine/base/Log.h"
#include "engine/platform/trace/Trace.h"

extern char** environ;

namespace pb {

namespace {

struct Settings {
    std::mutex mutex;
    bool handOff = false;
    std::vector<std::string> opener{"xdg-open"};
    std::function<void(const std::string&)> handler;
};

Settings& settings() {
    static Settings s;
    return s;
}

#if PB_WITH_DESKTOP_OPENER
bool spawnOpener(const std::vector<std::string>& prefix, const std::string& url) {
    if (prefix.empty()) return false;
    std::vector<std::string> args = prefix;
    args.push_back(url);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete before this loop and outlive
    // the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for the program and returns the error number itself, so zero means started,
    // not that the link was shown.
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        logWarning("OpenURL: cannot start %s", prefix[0].c_str());
        return false;
    }
    // Reap the opener without blocking the caller.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
#else
// No desktop here: links reach the app only through the handler.
bool spawnOpener(const std::vector<std::string>&, const std::string& url) {
    logWarning("OpenURL: no desktop opener in this build; link \"%s\" not handed on", url.c_str());
    return false;
}
#endif

}  // namespace

bool OpenURL::isOpenable(const std::string& url) {
    // unsigned char matters: as signed values, UTF-8 bytes from 0x80 up would be negative and
    // refused as control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "market" || scheme == "mailto";
}

bool OpenURL::open(const std::string& url) {
    auto& s = settings();
    std::function<void(const std::string&)> handler;
    std::vector<std::string> opener;
    bool handOff;
    {
        // Copies everything and drops the lock first, so a handler may itself call the setters or
        // open().
        std::lock_guard<std::mutex> lock(s.mutex);
        handler = s.handler;
        opener = s.opener;
        handOff = s.handOff;
    }
    bool openable = isOpenable(url);
    bool handed = false;
    if (!openable) {
        logWarning("OpenURL: refused link \"%s\"", url.c_str());
    } else if (handler) {
        handler(url);
        handed = true;
    } else if (handOff) {
        handed = spawnOpener(opener, url);
    }
    // Reached on every path, so refused links and those nobody took are traced too, with handed
    // false.
    Trace::event("open-url").str("url", url).boolean("handed", handed).emit();
    return handed;
}

void OpenURL::setHandOffToDesktop(bool on) {
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().handOff = on;
}

bool OpenURL::hasDesktopOpener() {
#if PB_WITH_DESKTOP_OPENER
    return true;
#else
    return false;
#endif
}

bool OpenURL::handOffToDesktop() {
    std::lock_guard<std::mutex> lock(settings().mutex);
    return settings().handOff;
}

void OpenURL::setOpenerCommand(std::vector<std::string> argv) {
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().opener = std::move(argv);
}

void OpenURL::setHandler(std::function<void(const std::string&)> handler) {
    // An empty function removes the handler, and links go back to the opener setting.
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().handler = std::move(handler);
}

}  // namespace pb
