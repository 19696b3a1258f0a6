#pragma once
// Opening a link. Every call is traced as "open-url". On the desktop the link
// is handed to the desktop's opener only when that is switched on (off by
// default, so tests and headless runs never start a browser); the opener runs
// with the link as one argument, never through a shell.
#include <functional>
#include <string>
#include <vector>

namespace pb {

class OpenURL {
public:
    // True if the link was handed on (to the handler or the opener).
    [[nodiscard]] static bool open(const std::string& url);

    static void setHandOffToDesktop(bool on);
    static bool handOffToDesktop();
    // False in builds without the desktop opener (phone builds).
    static bool hasDesktopOpener();
    // Program and leading arguments; the link is appended. Default: {"xdg-open"}.
    static void setOpenerCommand(std::vector<std::string> argv);
    // A host or test may take the links itself; replaces the desktop opener.
    static void setHandler(std::function<void(const std::string& url)> handler);

    // Schemes handed on: http, https, market, mailto. Links with control
    // characters or spaces are refused.
    static bool isOpenable(const std::string& url);
};

}  // namespace pb
