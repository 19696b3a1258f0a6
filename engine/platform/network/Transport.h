#pragma once
// One blocking transfer, run on a network worker thread. The HTTP client and
// the downloader share it; backends: curl (default) and null (canned answers,
// for tests that must not touch a network).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pb::net {

struct TransferRequest {
    std::string url;
    long connectTimeout = 4;   // seconds
    long totalTimeout = 10;    // seconds, 0 = none
    uint64_t maxBytes = 16u << 20;
    // Receives the body as it arrives; false aborts the transfer.
    std::function<bool(const char* data, size_t n)> sink;
    // total may be 0 when unknown.
    std::function<void(uint64_t total, uint64_t now)> progress;
    // Set from another thread to abort.
    const std::atomic<bool>* cancel = nullptr;
};

struct TransferResult {
    bool completed = false;  // a whole HTTP response was received
    long status = 0;         // 0: no response
    std::string error;       // empty when completed
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual TransferResult perform(const TransferRequest& req) = 0;
};

// Redirects are followed only to the same host and port (http or https),
// at most this many hops.
inline constexpr int kMaxRedirects = 5;

// Only these schemes are ever fetched, also after a redirect.
bool isFetchableUrl(const std::string& url);

// "curl" (default) or "null"; false (staying on the current transport) for
// any other name.
[[nodiscard]] bool useBackend(const std::string& name);
std::shared_ptr<Transport> transport();

}  // namespace pb::net
