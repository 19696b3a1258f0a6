#include "engine/platform/network/Transport.h"

#include "engine/base/Log.h"

#include <cctype>
#include <mutex>

#if PB_WITH_CURL
#include "engine/platform/network/curl/CurlTransport.h"
#endif
#include "engine/platform/network/null/NullTransport.h"

namespace pb::net {

namespace {
std::mutex g_mutex;
std::shared_ptr<Transport> g_transport;
}  // namespace

bool isFetchableUrl(const std::string& url) {
    std::string lower;
    for (char ch : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

namespace {
// The build's real transport; a build without one (a phone build waiting for
// its platform backend) answers every request from the null transport.
std::shared_ptr<Transport> defaultTransport() {
#if PB_WITH_CURL
    return std::make_shared<CurlTransport>();
#else
    return NullTransport::instance();
#endif
}
}  // namespace

bool useBackend(const std::string& name) {
    if (name != "null" && name != "curl") {
        log("net: unknown backend \"%s\"", name.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (name == "null") g_transport = NullTransport::instance();
    else g_transport = defaultTransport();
    return true;
}

std::shared_ptr<Transport> transport() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_transport) g_transport = defaultTransport();
    return g_transport;
}

}  // namespace pb::net
