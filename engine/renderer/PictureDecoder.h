#pragma once
// Pictures decoded ahead of use on a job pool, handed back to the main thread
// as plain pixels. The main thread names a file with the stamp it had then
// (modification time and size) and later takes the result: it waits for a
// worker already decoding it, or decodes it itself when no worker has started.
// Main thread only; the workers touch nothing but their own job. Nothing here
// touches GL or logs: the caller uploads and reports.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/Image.h"

namespace pb {

class JobPool;

class PictureDecoder {
public:
    struct Stamp {
        int64_t mtimeNs = 0, bytes = 0;
        bool operator==(const Stamp& o) const { return mtimeNs == o.mtimeNs && bytes == o.bytes; }
        bool operator!=(const Stamp& o) const { return !(*this == o); }
    };
    struct Result {
        bool ok = false;
        Image image;        // premultiplied
        std::string error;  // when not ok: the line to log
    };

    // Jobs go to `pool` (the shared pool when null), which must outlive them.
    explicit PictureDecoder(JobPool* pool = nullptr);
    // Jobs not started are dropped; running ones finish on their own.
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Starts decoding path, unless it is already on its way with this stamp
    // (one with another stamp is dropped). origin says whether the file's
    // compiler marks are believed.
    void start(const std::string& path, const Stamp& stamp, Image::Origin origin);
    // On its way (or done, not yet taken) with this stamp.
    bool has(const std::string& path, const Stamp& stamp) const;
    bool has(const std::string& path) const { return _jobs.count(path) != 0; }
    // The picture of path: the job of this stamp (waited for, or run here
    // when no worker has claimed it), else a decode here and now.
    Result take(const std::string& path, const Stamp& stamp, Image::Origin origin);
    // Jobs already finished, taken out in path order, each with the stamp
    // it was named with.
    struct Finished {
        std::string path;
        Stamp stamp;
        Result result;
    };
    std::vector<Finished> takeFinished();
    // Drops the job of path / every job: a worker that has not started skips it.
    void cancel(const std::string& path);
    void cancelAll();
    size_t size() const { return _jobs.size(); }

    struct Job;

private:
    JobPool* _pool;
    std::map<std::string, std::shared_ptr<Job>> _jobs;
};

}  // namespace pb
