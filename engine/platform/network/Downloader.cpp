/*
 * Downloads batches of files on a worker pool and reports each outcome on the main thread.
 * downloadAsync() takes an in-flight ticket per unit and posts runUnit(), which checks the address
 * and path, streams the body into a temporary file and hands one completion to InFlight::finish().
 * Settings and the cancelled flag live in a shared State of atomics that can outlast the
 * downloader. Posted closures hold only a weak pointer and test it, and the flag, before using any
 * callback.
 */
#include "engine/platform/network/Downloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/TaskQueue.h"
#include "engine/platform/network/InFlight.h"
#include "engine/platform/network/Transport.h"
#include "engine/platform/trace/Trace.h"

namespace pb {

// Shared by all units of one downloadAsync() call and kept alive by their closures. remaining
// falls as completions run on the main thread, not as transfers end.
struct Downloader::Batch {
    std::string id;
    std::atomic<size_t> remaining{0};
    std::atomic<bool> anyFailed{false};
};

namespace {

// Compares whole path parts, so "/data/a/../b" is refused while "/data/a..b" passes. A trailing
// slash is refused because it leaves no file name.
bool safeStoragePath(const std::string& p) {
    if (p.empty() || p[0] != '/' || p.back() == '/') return false;
    for (const auto& part : std::filesystem::path(p))
        if (part == "..") return false;
    return true;
}

}  // namespace

Downloader::Downloader() : _state(std::make_shared<State>()) {}

Downloader::~Downloader() {
    // Raised before the pool is stopped: running transfers were given a pointer to this flag, and
    // workers test it before they queue a completion.
    _state->cancelled = true;
    _pool.stop();
}

Downloader* Downloader::create() { return createObject<Downloader>(); }

void Downloader::downloadAsync(const DownloadUnits& units, const std::string& batchId) {
    // An empty batch gets no callback at all, not even the batch call, since that is made by the
    // last unit's completion.
    if (units.empty()) return;
    auto batch = std::make_shared<Batch>();
    batch->id = batchId;
    batch->remaining = units.size();
    WeakPtr<Downloader> self(this);  // made here: the anchor is created lazily, on this thread
    for (const auto& [key, unit] : units) {
        // Taken before posting, so ticket order follows this loop and units still waiting for a
        // worker already count as in flight.
        auto ticket = net::InFlight::begin();
        _pool.post([this, self, unit = unit, batch, ticket] { runUnit(self, unit, batch, ticket); });
    }
}

// Worker thread. Touches only the shared state; results go to the main thread.
void Downloader::runUnit(const WeakPtr<Downloader>& self, const DownloadUnit& unit,
                         const std::shared_ptr<Batch>& batch, const std::shared_ptr<net::InFlight::Ticket>& ticket) {
    // Keeps the State alive for the whole transfer, because req.cancel points into it.
    auto state = _state;
    DownloadError err;
    err.srcUrl = unit.srcUrl;
    err.storagePath = unit.storagePath;
    err.customId = unit.customId;
    bool ok = false;

    if (!net::isFetchableUrl(unit.srcUrl)) {
        err.kind = DownloadError::Kind::Refused;
        err.message = "only http and https addresses are fetched";
    } else if (!safeStoragePath(unit.storagePath)) {
        err.kind = DownloadError::Kind::Refused;
        err.message = "storage path must be absolute without \"..\"";
    } else {
        std::string tmp = unit.storagePath + ".part";
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(unit.storagePath).parent_path(), ec);
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            err.kind = DownloadError::Kind::Storage;
            err.message = std::string("cannot write ") + tmp + ": " + std::strerror(errno);
        } else {
            bool writeFailed = false;
            // Starts one second in the past so the first progress report passes the 100 ms check
            // below.
            auto lastProgress = std::chrono::steady_clock::now() - std::chrono::seconds(1);
            net::TransferRequest req;
            req.url = unit.srcUrl;
            req.connectTimeout = state->connectTimeout;
            req.totalTimeout = state->totalTimeout;
            req.maxBytes = state->maxBytes;
            req.cancel = &state->cancelled;
            // write() may take only part of the block: if 600 of 1000 bytes go out, the loop
            // retries with the remaining 400. writeFailed records that a failed transfer was the
            // disk's doing.
            req.sink = [&](const char* d, size_t n) {
                while (n > 0) {
                    ssize_t w = ::write(fd, d, n);
                    if (w < 0 && errno == EINTR) continue;
                    if (w <= 0) {
                        writeFailed = true;
                        return false;
                    }
                    d += w;
                    n -= static_cast<size_t>(w);
                }
                return true;
            };
            req.progress = [&](uint64_t total, uint64_t now) {
                auto t = std::chrono::steady_clock::now();
                // A report with now equal to total is let through even inside the 100 ms, so the
                // final figure is not dropped.
                if (t - lastProgress < std::chrono::milliseconds(100) && now != total) return;
                lastProgress = t;
                // Captures by value, since this runs later on the main thread when the worker's
                // frame may be gone.
                TaskQueue::getInstance()->post([self, total, now, unit] {
                    Downloader* d = self.get();
                    if (d && !d->_state->cancelled && d->onTaskProgress)
                        d->onTaskProgress(double(total), double(now), unit.srcUrl, unit.customId);
                });
            };
            net::TransferResult r = net::transport()->perform(req);
            // Flushed before the rename, so that the final name is not given to data that has yet
            // to reach the disk.
            bool synced = ::fsync(fd) == 0;
            ::close(fd);
            if (!r.completed) {
                // writeFailed is tested first because a refused write also leaves the transfer
                // incomplete. TooLarge depends on the word "limit" in the transport's error text,
                // so rewording that message changes the kind reported here.
                err.kind = writeFailed ? DownloadError::Kind::Storage
                           : r.error.find("limit") != std::string::npos ? DownloadError::Kind::TooLarge
                                                                        : DownloadError::Kind::Network;
                err.message = r.error;
            } else if (r.status < 200 || r.status >= 300) {
                err.kind = DownloadError::Kind::Http;
                err.status = r.status;
                err.message = "HTTP status " + std::to_string(r.status);
            } else if (!synced || ::rename(tmp.c_str(), unit.storagePath.c_str()) != 0) {
                err.kind = DownloadError::Kind::Storage;
                err.message = std::string("cannot store ") + unit.storagePath + ": " + std::strerror(errno);
            } else {
                ok = true;
            }
            // After a successful rename the temporary name no longer exists, so only failures have
            // something to remove.
            if (!ok) ::unlink(tmp.c_str());
        }
    }
    // Nothing is finished here; once the last copy of the ticket goes, its destructor closes the
    // entry without a completion.
    if (state->cancelled) return;

    // The batch is counted on the main thread so its call always comes after
    // every file's.
    net::InFlight::finish(ticket, [self, ok, err, batch] {
        Downloader* d = self.get();
        if (!d || d->_state->cancelled) return;
        Trace::event("download").str("url", err.srcUrl).str("path", err.storagePath).boolean("ok", ok).emit();
        if (!ok) batch->anyFailed = true;
        // Failed units count down too. With three units and one failure the count still reaches 0,
        // and anyFailed then suppresses the batch call.
        bool lastOfBatch = --batch->remaining == 0;
        RefPtr<Downloader> hold(d);  // a callback may release the last reference
        if (ok) {
            if (d->onFileTaskSuccess) d->onFileTaskSuccess(err.srcUrl, err.storagePath, err.customId);
        } else {
            logWarning("Downloader: %s failed: %s", err.srcUrl.c_str(), err.message.c_str());
            if (d->onTaskError) d->onTaskError(err);
        }
        if (lastOfBatch && !batch->anyFailed && !d->_state->cancelled && d->onFileTaskSuccess)
            d->onFileTaskSuccess("", "", batch->id);
    });
}

}  // namespace pb
