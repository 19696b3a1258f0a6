#pragma once
// Batches of file downloads. Each unit is fetched to "<storagePath>.part" and
// renamed into place only when the whole body arrived with a 2xx status, so a
// failed or cut transfer never leaves a half file under the final name (an
// older complete file stays). Callbacks run on the main thread:
//   onFileTaskSuccess(srcUrl, storagePath, customId) for each file, then once
//     more with ("", "", batchId) when every unit of the batch succeeded;
//   onTaskError(error) once for each unit that failed (no batch call then);
//   onTaskProgress(total, downloaded, srcUrl, customId), at most ~10 a second.
// Nothing runs after the downloader is destroyed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/base/Ref.h"
#include "engine/platform/network/InFlight.h"
#include "engine/platform/network/WorkerPool.h"

namespace pb {

struct DownloadUnit {
    std::string srcUrl;
    std::string storagePath;  // absolute; no ".." parts
    std::string customId;
};

using DownloadUnits = std::unordered_map<std::string, DownloadUnit>;

struct DownloadError {
    enum class Kind { Refused, Network, Http, TooLarge, Storage };
    Kind kind = Kind::Network;
    long status = 0;  // HTTP status when kind is Http
    std::string message;
    std::string srcUrl;
    std::string storagePath;
    std::string customId;
};

class Downloader : public Ref {
public:
    static constexpr uint64_t kDefaultMaxFileSize = 16u << 20;

    Downloader();
    ~Downloader() override;
    static Downloader* create();  // autoreleased
    bool init() { return true; }

    void downloadAsync(const DownloadUnits& units, const std::string& batchId);

    // Applies to transfers that have not connected yet.
    void setConnectionTimeout(int seconds) { _state->connectTimeout = seconds; }
    int getConnectionTimeout() const { return static_cast<int>(_state->connectTimeout); }
    // Whole-transfer limit, so a server that never answers cannot hold a unit forever.
    void setTotalTimeout(int seconds) { _state->totalTimeout = seconds; }
    void setMaxFileSize(uint64_t bytes) { _state->maxBytes = bytes; }

    std::function<void(const std::string& srcUrl, const std::string& storagePath, const std::string& customId)>
        onFileTaskSuccess;
    std::function<void(const DownloadError& error)> onTaskError;
    std::function<void(double total, double downloaded, const std::string& srcUrl, const std::string& customId)>
        onTaskProgress;

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<long> connectTimeout{4};
        std::atomic<long> totalTimeout{120};
        std::atomic<uint64_t> maxBytes{kDefaultMaxFileSize};
    };
    struct Batch;
    void runUnit(const WeakPtr<Downloader>& self, const DownloadUnit& unit, const std::shared_ptr<Batch>& batch,
                 const std::shared_ptr<net::InFlight::Ticket>& ticket);

    std::shared_ptr<State> _state;
    net::WorkerPool _pool{2};
};

}  // namespace pb
