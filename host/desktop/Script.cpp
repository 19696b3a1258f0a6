/*
 * Parses input scripts into ScriptCommand lists, one command a line in the form "at T COMMAND
 * ...". parseScript splits each line with tokenize and passes the words to parseLine, which reads
 * them from left to right through a Cursor and hands every "@..." word to parseNodeRef. Each
 * helper returns false with a message, and parseScript adds the line number and stops there. Nodes
 * are not looked up here, so a well-formed reference to a node that does not exist still parses.
 */
#include "host/desktop/Script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace tt::host {

std::string ParseError::format(const std::string& file) const {
    return file + ":" + std::to_string(line) + ": " + message;
}

namespace {

// Words are split at whitespace and there is no quoting, so a file name in a script cannot contain
// a space. A '#' inside a word is kept, which is what lets "@panel/#7" through.
std::vector<std::string> tokenize(const std::string& line) {
    std::vector<std::string> toks;
    std::istringstream in(line);
    std::string t;
    while (in >> t) {
        if (t[0] == '#') break;  // comment: at the start or after a space
        toks.push_back(t);
    }
    return toks;
}

// Takes what strtod takes, such as "1.5" or "1e3", provided the whole word is used up; infinities
// and NaN are refused.
bool toNumber(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

bool toInt(const std::string& s, int& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    long l = std::strtol(s.c_str(), &end, 10);
    // The limits make the cast to int fit, and they catch overflow without errno, because strtol
    // then returns the largest or smallest long, which lies outside them.
    if (!end || *end != '\0' || l < -1000000000L || l > 1000000000L) return false;
    v = static_cast<int>(l);
    return true;
}

// Refers to the caller's words without copying them, so they must outlive it. peek and next do no
// bounds check: call more() first.
struct Cursor {
    const std::vector<std::string>& toks;
    size_t i;
    bool more() const { return i < toks.size(); }
    const std::string& peek() const { return toks[i]; }
    const std::string& next() { return toks[i++]; }
};

// Uses up one word for "@NODE" and two for "X Y". In "drag @box 100 200 1.5" the start takes
// "@box", the end takes "100 200", and 1.5 is left as the duration.
bool readPoint(Cursor& c, ScriptPoint& p, const char* what, std::string& err) {
    if (!c.more()) {
        err = std::string("missing ") + what;
        return false;
    }
    if (c.peek()[0] == '@') {
        p.isRef = true;
        return parseNodeRef(c.next(), p.ref, err);
    }
    double x, y;
    std::string xs = c.next();
    if (!toNumber(xs, x)) {
        err = std::string("bad ") + what + " '" + xs + "' (want X Y or @NODE)";
        return false;
    }
    if (!c.more()) {
        err = std::string("missing y of ") + what;
        return false;
    }
    std::string ys = c.next();
    if (!toNumber(ys, y)) {
        err = std::string("bad y of ") + what + " '" + ys + "'";
        return false;
    }
    p.isRef = false;
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    return true;
}

// toks must hold at least one word, as the first next() is unchecked; parseScript skips blank
// lines for that reason. On failure cmd may be half filled.
bool parseLine(const std::vector<std::string>& toks, ScriptCommand& cmd, std::string& err) {
    Cursor c{toks, 0};
    if (c.next() != "at") {
        err = "expected 'at T COMMAND', got '" + toks[0] + "'";
        return false;
    }
    if (!c.more()) {
        err = "missing time after 'at'";
        return false;
    }
    std::string ts = c.next();
    if (!toNumber(ts, cmd.time) || cmd.time < 0) {
        err = "bad time '" + ts + "' (want seconds >= 0)";
        return false;
    }
    if (!c.more()) {
        err = "missing command after the time";
        return false;
    }
    std::string verb = c.next();
    using K = ScriptCommand::Kind;
    if (verb == "tap") {
        cmd.kind = K::Tap;
        if (!readPoint(c, cmd.a, "point", err)) return false;
    } else if (verb == "drag" || verb == "rub") {
        cmd.kind = verb == "drag" ? K::Drag : K::Rub;
        if (!readPoint(c, cmd.a, "start point", err)) return false;
        if (!readPoint(c, cmd.b, "end point", err)) return false;
        if (!c.more()) {
            err = verb == "drag" ? "missing SECONDS of the drag" : "missing COUNT of the rub";
            return false;
        }
        std::string n = c.next();
        if (cmd.kind == K::Drag) {
            if (!toNumber(n, cmd.seconds) || cmd.seconds <= 0 || cmd.seconds > kMaxDragSeconds) {
                err = "bad drag duration '" + n + "' (want seconds > 0, at most " +
                      std::to_string(static_cast<int>(kMaxDragSeconds)) + ")";
                return false;
            }
        } else if (!toInt(n, cmd.count) || cmd.count < 0 || cmd.count > kMaxRubCount) {
            err = "bad rub count '" + n + "' (want an integer from 0 to " + std::to_string(kMaxRubCount) + ")";
            return false;
        }
    } else if (verb == "key") {
        cmd.kind = K::Key;
        if (!c.more() || c.next() != "back") {
            err = "only 'key back' is known";
            return false;
        }
    } else if (verb == "screenshot") {
        cmd.kind = K::Screenshot;
        if (!c.more()) {
            err = "missing FILE of the screenshot";
            return false;
        }
        cmd.file = c.next();
    } else if (verb == "quit") {
        cmd.kind = K::Quit;
    } else if (verb == "wait-for" || verb == "when") {
        cmd.kind = verb == "wait-for" ? K::WaitFor : K::When;
        if (!c.more() || c.peek()[0] != '@') {
            err = verb + " needs a node reference (@...)";
            return false;
        }
        if (!parseNodeRef(c.next(), cmd.ref, err)) return false;
        // Seconds to use when the line gives no timeout: 30 for wait-for, 5 for when.
        cmd.seconds = cmd.kind == K::WaitFor ? 30 : 5;
        if (c.more()) {
            std::string n = c.next();
            if (!toNumber(n, cmd.seconds) || cmd.seconds <= 0) {
                err = "bad " + verb + " timeout '" + n + "'";
                return false;
            }
        }
    } else if (verb == "random") {
        cmd.kind = K::Random;
        std::string n = c.more() ? c.next() : "";
        if (!toNumber(n, cmd.seconds) || cmd.seconds <= 0) {
            err = "bad random duration '" + n + "' (want seconds > 0)";
            return false;
        }
        n = c.more() ? c.next() : "";
        char* end = nullptr;
        // strtoull would accept "-1" and wrap it to a huge value, so a leading minus never reaches
        // it. In that case, and for a missing seed, end stays null and the next test refuses the
        // word. A number too big for the type comes back as its maximum, which the 32-bit limit
        // also catches.
        const unsigned long long seed = n.empty() || n[0] == '-' ? 0 : std::strtoull(n.c_str(), &end, 10);
        if (!end || *end != '\0' || seed > 0xffffffffULL) {
            err = "bad random seed '" + n + "' (want an integer 0 to 4294967295)";
            return false;
        }
        cmd.seed = static_cast<unsigned long>(seed);
    } else if (verb == "expect") {
        cmd.kind = K::Expect;
        if (!c.more() || c.peek()[0] != '@') {
            err = "expect needs a node reference (@...)";
            return false;
        }
        if (!parseNodeRef(c.next(), cmd.ref, err)) return false;
        std::string what = c.more() ? c.next() : "";
        if (what == "visible") cmd.expect = ScriptCommand::Expectation::Visible;
        else if (what == "hidden") cmd.expect = ScriptCommand::Expectation::Hidden;
        else if (what == "absent") cmd.expect = ScriptCommand::Expectation::Absent;
        else {
            err = "expect wants visible, hidden or absent, got '" + what + "'";
            return false;
        }
    } else {
        err = "unknown command '" + verb + "'";
        return false;
    }
    // Extra words are an error, so "quit now" is refused and not run as a plain quit.
    if (c.more()) {
        err = "unexpected '" + c.peek() + "' after the command";
        return false;
    }
    return true;
}

}  // namespace

// "@play" becomes a Name, "@panel/play" a Path, "@panel/#7" a Tag 7 with path {panel}, and
// "@=play.png" an Image. ref is reset first but keeps the original text even on failure.
bool parseNodeRef(const std::string& token, NodeRef& ref, std::string& err) {
    ref = NodeRef{};
    ref.text = token;
    if (token.size() < 2 || token[0] != '@') {
        err = "bad node reference '" + token + "'";
        return false;
    }
    std::string body = token.substr(1);
    // Tested before the split at '/', since an image name may itself contain slashes.
    if (body[0] == '=') {
        ref.kind = NodeRef::Kind::Image;
        ref.image = body.substr(1);
        if (ref.image.empty()) {
            err = "empty image name in '" + token + "'";
            return false;
        }
        return true;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t slash = body.find('/', start);
        parts.push_back(body.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        // Refuses "@/a", "@a/" and "@a//b". It also guarantees that the [0] reads below see a real
        // character.
        if (parts[i].empty()) {
            err = "empty name in '" + token + "'";
            return false;
        }
        if (parts[i][0] == '#' && i + 1 != parts.size()) {
            err = "a #TAG may only end the path in '" + token + "'";
            return false;
        }
    }
    if (parts.back()[0] == '#') {
        int tag;
        if (!toInt(parts.back().substr(1), tag)) {
            err = "bad tag in '" + token + "'";
            return false;
        }
        ref.kind = NodeRef::Kind::Tag;
        ref.tag = tag;
        // With the tag removed, path holds ancestors only, whereas for a Path its last entry is
        // the node itself; NodeFinder's matches counts on this difference.
        parts.pop_back();
        ref.path = parts;  // may be empty: a tag anywhere
        return true;
    }
    ref.kind = parts.size() == 1 ? NodeRef::Kind::Name : NodeRef::Kind::Path;
    ref.path = parts;
    return true;
}

// On failure out still holds the commands read before the bad line, in file order, so use it only
// after a true result.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& out, ParseError& error) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so reported numbers agree with a text editor's.
        ++no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto toks = tokenize(line);
        if (toks.empty()) continue;
        ScriptCommand cmd;
        cmd.line = no;
        std::string err;
        if (!parseLine(toks, cmd, err)) {
            error.line = no;
            error.message = err;
            return false;
        }
        out.push_back(std::move(cmd));
    }
    // Lines may be written out of time order. The sort must be stable so that commands with the
    // same time run in file order: times 2, 1, 2 become the second line, the first, then the
    // third.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.time < b.time; });
    return true;
}

}  // namespace tt::host
