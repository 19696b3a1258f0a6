/*
 * Measures what a host run draws and turns it into one JSON object at the end. During a frame
 * DrawWatch::seen adds each draw's fill to running totals and, with a dump open, a line of text;
 * endFrame then hands out the totals, writes the text and starts afresh. addFrameFill sums fill by
 * scene and texture, and writeFrameStats groups the frame records by scene and reduces them to
 * medians and maxima. endFrame has to follow the last draw of each measured frame, or that frame's
 * fill runs into the next one.
 */
#include "host/desktop/FrameStats.h"

#include "engine/renderer/GLProgram.h"
#include "engine/renderer/Occlusion.h"
#include "engine/renderer/Texture2D.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/renderer/Renderer.h"

namespace tt::host {

namespace {

// Works on a copy because sorting reorders it. An even count gives the upper of the two middle
// values, so 1, 2, 3, 4 gives 3; an empty list gives zero.
template <class T>
T median(std::vector<T> v) {
    if (v.empty()) return T();
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An empty list gives zero, so a scene with no drawn frame or no capture still prints a number.
template <class T>
T maxOf(const std::vector<T>& v) {
    return v.empty() ? T() : *std::max_element(v.begin(), v.end());
}

// The textures that fill the most, this many per scene.
constexpr size_t kFillTop = 8;

// Quotes and backslashes get a backslash in front; control characters, which JSON does not allow
// raw in a string, are dropped. Bytes above 127 pass unchanged, so UTF-8 names survive.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

}  // namespace

DrawWatch::~DrawWatch() { closeDump(); }

// Clearing the pointer makes a second call harmless: runHost calls this itself and the destructor
// calls it again if it runs. Lines not yet handed to endFrame are not written.
void DrawWatch::closeDump() {
    if (_dump) std::fclose(_dump);
    _dump = nullptr;
}

bool DrawWatch::openDump(const std::string& path, std::string& why) {
    _dump = std::fopen(path.c_str(), "w");
    if (!_dump) why = std::strerror(errno);
    return _dump != nullptr;
}

namespace {

const char* blendName(const pb::BlendFunc& b) {
    if (b == pb::BlendFunc::DISABLE) return "none";
    if (b == pb::BlendFunc::ALPHA_PREMULTIPLIED) return "premultiplied";
    if (b == pb::BlendFunc::ALPHA_NON_PREMULTIPLIED) return "straight";
    if (b == pb::BlendFunc::ADDITIVE) return "additive";
    return "other";
}

}  // namespace

void DrawWatch::seen(const pb::Renderer::DrawSeen& d) {
    const pb::Renderer* r = pb::Renderer::shared();
    const bool blended = d.blend != pb::BlendFunc::DISABLE;
    uint32_t turned = 0;
    double turnedFill = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (uint32_t i = 0; i < d.count; ++i) {
        const pb::Quad& q = d.quads[i];
        if (!pb::Occlusion::isAxisAligned(q)) {
            ++turned;
            if (blended) turnedFill += r->fillOf(q);
        }
        for (const pb::V2F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
            // The first corner seeds the box; growing it from zero would pull every box to the
            // origin.
            if (i == 0 && v == &q.tl) x0 = x1 = v->x, y0 = y1 = v->y;
            x0 = std::min(x0, v->x), x1 = std::max(x1, v->x), y0 = std::min(y0, v->y), y1 = std::max(y1, v->y);
        }
    }
    if (!blended) _frame.unblended += d.fill / 1e6;
    else {
        _frame.turned += turnedFill / 1e6;
        _frame.blended += (d.fill - turnedFill) / 1e6;
    }
    if (!_dump) return;
    std::string tex = d.tex ? d.tex->getPath() : std::string();
    const size_t slash = tex.find_last_of('/');
    if (slash != std::string::npos) {
        // Keeps the last folder and the file name: a/b/c.png becomes b/c.png. The test on slash
        // matters for a path whose only slash is at index 0, where slash - 1 would wrap round.
        const size_t folder = slash ? tex.find_last_of('/', slash - 1) : std::string::npos;
        tex = tex.substr(folder == std::string::npos ? 0 : folder + 1);
    }
    const bool standard = !d.state || d.state->getGLProgram() == pb::GLProgram::getStandard();
    char line[512];
    std::snprintf(line, sizeof line, "  %s blend=%s program=%s quads=%u turned=%u fill=%.0f box=%.0f,%.0f,%.0f,%.0f\n",
                  tex.empty() ? "(untextured)" : tex.c_str(), blendName(d.blend), standard ? "standard" : "own",
                  d.count, turned, d.fill, x0, y0, x1, y1);
    // Held back until endFrame, because the heading above these lines carries totals known only
    // after the last draw.
    _lines += line;
}

// Takes the totals and resets them, so it is called once for each measured frame, with or without
// a dump. A frame with no draws leaves nothing in the dump, which can therefore skip frame
// numbers.
FillKinds DrawWatch::endFrame(size_t frame, const std::string& scene) {
    const FillKinds k = _frame;
    _frame = FillKinds();
    if (_dump && !_lines.empty()) {
        std::fprintf(_dump, "frame %zu %s unblended=%.3f blended=%.3f turned=%.3f Mpx\n%s", frame, scene.c_str(),
                     k.unblended, k.blended, k.turned, _lines.c_str());
        _lines.clear();
    }
    return k;
}

void addFrameFill(FillByScene& into, const std::string& scene, const std::map<std::string, double>& byTexture) {
    if (byTexture.empty()) return;
    auto& m = into[scene];
    for (auto& [path, px] : byTexture) {
        size_t slash = path.find_last_of('/');
        // Equal file names in different folders share one entry: 10 px from a/x.png and 5 px from
        // b/x.png give 15 for x.png.
        m[slash == std::string::npos ? path : path.substr(slash + 1)] += px;
    }
}

// Owns the file from here on and closes it whether or not the write succeeds. The whole text is
// built in memory first, so the file is touched in one place only and a single result covers it.
bool writeFrameStats(std::FILE* file, const std::vector<FrameStat>& frames, const MemoryWatch& memory,
                     const FillByScene& fill,
                     std::string& why) {
    struct Scene {
        std::vector<double> ms, fill, fillDrawn, damage, enter, capture, captureCpu, unblended, blended, turned;
        size_t whole = 0;
        std::vector<unsigned> draws;
        std::vector<size_t> textures, bytes, sounds, resident;
    };
    std::map<std::string, Scene> by;
    double enterMs = -1, captureWorst = 0, captureCpuWorst = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameStat& f = frames[i];
        std::string sc = f.scene;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The six characters are then cut off, which counts the entering frame with the rest
        // of its scene.
        bool entered = sc.rfind("enter:", 0) == 0;
        if (entered) {
            sc = sc.substr(6);
            // Adds the frame after the entering one: 40 ms and 25 ms give 65. Only the first entry
            // counts, and -1 remains if the scene was never entered.
            if (sc == "GamePlayScene1" && enterMs < 0) enterMs = f.ms + (i + 1 < frames.size() ? frames[i + 1].ms : 0);
        }
        Scene& s = by[sc];
        s.ms.push_back(f.ms);
        // Frames not drawn (drawing only when needed) say nothing of fill.
        if (f.draws > 0 || f.fillMpx > 0) {
            s.draws.push_back(f.draws);
            s.fill.push_back(f.fillMpx);
            s.fillDrawn.push_back(f.fillDrawnMpx);
            s.damage.push_back(f.damageMpx);
            if (f.drawnWhole) ++s.whole;
            s.unblended.push_back(f.fillKinds.unblended);
            s.blended.push_back(f.fillKinds.blended);
            s.turned.push_back(f.fillKinds.turned);
        }
        // Taken on every frame, unlike the fill above, since textures and sounds stay in memory
        // when nothing is drawn.
        s.textures.push_back(f.textures);
        s.bytes.push_back(f.textureBytes);
        s.resident.push_back(f.residentKb);
        s.sounds.push_back(f.soundBytes);
        if (entered) s.enter.push_back(f.ms);
        if (f.capture) {
            s.capture.push_back(f.ms);
            s.captureCpu.push_back(f.cpuMs);
            captureWorst = std::max(captureWorst, f.ms);
            captureCpuWorst = std::max(captureCpuWorst, f.cpuMs);
        }
    }
    std::ostringstream out;
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    out << "{\"frames\": " << frames.size() << ", \"peak_rss_kb\": " << ru.ru_maxrss
        << ", \"process_cpu_s\": " << seconds(ru.ru_utime) + seconds(ru.ru_stime)
        << ", \"activity1_tap_to_first_frame_ms\": " << enterMs << ", \"capture_frame_ms_worst\": " << captureWorst
        << ", \"capture_frame_main_cpu_ms_worst\": " << captureCpuWorst;
    // With TINYTOWN_CHECK_REDRAW=1: partial frames compared with whole ones.
    const pb::Renderer* r = pb::Renderer::shared();
    out << ", \"redraw_checks\": " << r->getCheckedFrames() << ", \"redraw_mismatches\": " << r->getCheckMismatches();
    const MemoryBreakdown& m = memory.atPeak();
    const auto mb = [](size_t kb) { return kb / 1024.0; };
    out << ", \"memory\": {\"peak_rss_mb\": " << mb(peakResidentKb()) << ", \"peak_frame\": " << memory.peakFrame()
        << ", \"peak_scene\": \"" << memory.peakScene() << "\", \"rss_mb\": " << mb(m.residentKb)
        << ", \"driver_mb\": " << mb(m.driverKb) << ", \"other_files_mb\": " << mb(m.otherFilesKb)
        << ", \"anonymous_mb\": " << mb(m.anonymousKb) << ", \"malloc_used_mb\": " << mb(m.mallocUsedKb)
        << ", \"malloc_free_mb\": " << mb(m.mallocFreeKb) << ", \"textures_mb\": " << mb(m.texturesKb)
        << ", \"sounds_mb\": " << mb(m.soundsKb)
        << ", \"arenas\": " << m.arenas << ", \"threads\": " << m.threads << "}";
    out << ", \"scenes\": {";
    bool first = true;
    for (auto& [name, s] : by) {
        out << (first ? "" : ", ") << "\"" << name << "\": {\"frames\": " << s.ms.size()
            << ", \"cpu_ms_median\": " << median(s.ms) << ", \"cpu_ms_worst\": " << maxOf(s.ms)
            << ", \"enter_frame_ms\": " << maxOf(s.enter) << ", \"draw_calls_median\": " << median(s.draws)
            << ", \"draw_calls_max\": " << maxOf(s.draws) << ", \"fill_mpx_median\": " << median(s.fill)
            << ", \"fill_mpx_max\": " << maxOf(s.fill) << ", \"fill_drawn_mpx_median\": " << median(s.fillDrawn)
            << ", \"fill_drawn_mpx_max\": " << maxOf(s.fillDrawn) << ", \"damage_mpx_median\": " << median(s.damage)
            << ", \"damage_mpx_max\": " << maxOf(s.damage) << ", \"frames_drawn_whole\": " << s.whole
            << ", \"fill_unblended_mpx_median\": " << median(s.unblended)
            << ", \"fill_blended_upright_mpx_median\": " << median(s.blended)
            << ", \"fill_blended_turned_mpx_median\": " << median(s.turned) << ", \"textures_max\": " << maxOf(s.textures)
            << ", \"texture_mb_max\": " << maxOf(s.bytes) / 1048576.0
            << ", \"sounds_mb_max\": " << maxOf(s.sounds) / 1048576.0
            << ", \"rss_mb_max\": " << maxOf(s.resident) / 1024.0 << ", \"capture_frames\": " << s.capture.size()
            << ", \"capture_frame_ms_worst\": " << maxOf(s.capture)
            << ", \"capture_frame_main_cpu_ms_worst\": " << maxOf(s.captureCpu) << ", \"fill_top_mpx\": {";
        // The names match because addFrameFill gets the scene without the prefix that was cut off
        // above. Requiring a drawn frame also keeps the division below from dividing by zero.
        auto it = fill.find(name);
        if (it != fill.end() && !s.fill.empty()) {
            std::vector<std::pair<double, std::string>> top;
            // Fill goes first in the pair for the sort. Printed values are per drawn frame:
            // 20,000,000 px over 10 drawn frames gives 2.
            for (auto& [tex, px] : it->second) top.emplace_back(px, tex);
            std::sort(top.begin(), top.end(), [](auto& a, auto& b) { return a.first > b.first; });
            if (top.size() > kFillTop) top.resize(kFillTop);
            for (size_t k = 0; k < top.size(); ++k)
                out << (k ? ", " : "") << jsonString(top[k].second.empty() ? "(untextured)" : top[k].second) << ": "
                    << top[k].first / 1e6 / static_cast<double>(s.fill.size());
        }
        out << "}}";
        first = false;
    }
    out << "}}\n";
    const std::string text = out.str();
    // Cleared so that an older error is not reported as the reason; a failure that sets no errno
    // is reported as EIO.
    errno = 0;
    // The flush pushes buffered text out now, so a full disk shows here.
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    int err = errno;
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // Its own error counts only if nothing failed earlier, which keeps the first reason.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) why = std::strerror(err ? err : EIO);
    return ok;
}

}  // namespace tt::host
