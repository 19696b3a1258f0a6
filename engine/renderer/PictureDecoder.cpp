#include "engine/renderer/PictureDecoder.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/base/JobPool.h"

namespace pb {

// One picture. Whoever claims it first (a worker, or the main thread when it
// needs the picture before any worker got to it) decodes; the result is only
// read once the state says done (stored after the result was written).
struct PictureDecoder::Job {
    std::string path;
    Stamp stamp;
    Image::Origin origin = Image::Origin::Outside;
    std::atomic<int> state{0};  // 0 waiting, 1 claimed, 2 done
    std::mutex mutex;
    std::condition_variable cv;
    Result result;

    bool claim() {
        int expected = 0;
        return state.compare_exchange_strong(expected, 1);
    }
    void run() {
        result.ok = result.image.decodeFile(path, result.error, origin);
        if (result.ok) result.image.premultiplyAlpha();
        {
            std::lock_guard<std::mutex> lock(mutex);
            state.store(2);
        }
        cv.notify_all();
    }
    void wait() {
        if (claim()) {
            run();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return state.load() == 2; });
    }
    bool done() const { return state.load() == 2; }
};

PictureDecoder::PictureDecoder(JobPool* pool) : _pool(pool ? pool : &JobPool::shared()) {}

PictureDecoder::~PictureDecoder() { cancelAll(); }

void PictureDecoder::start(const std::string& path, const Stamp& stamp, Image::Origin origin) {
    auto it = _jobs.find(path);
    if (it != _jobs.end()) {
        if (it->second->stamp == stamp && it->second->origin == origin) return;
        it->second->claim();
        _jobs.erase(it);
    }
    auto job = std::make_shared<Job>();
    job->path = path;
    job->stamp = stamp;
    job->origin = origin;
    _jobs[path] = job;
    // The worker holds the job itself, so a cancelled or forgotten one is
    // still safe to finish.
    _pool->post([job] {
        if (job->claim()) job->run();
    });
}

bool PictureDecoder::has(const std::string& path, const Stamp& stamp) const {
    auto it = _jobs.find(path);
    return it != _jobs.end() && it->second->stamp == stamp;
}

PictureDecoder::Result PictureDecoder::take(const std::string& path, const Stamp& stamp, Image::Origin origin) {
    std::shared_ptr<Job> job;
    if (auto it = _jobs.find(path); it != _jobs.end()) {
        job = std::move(it->second);
        _jobs.erase(it);
        if (job->stamp != stamp || job->origin != origin) {
            job->claim();
            job.reset();
        }
    }
    if (job) {
        job->wait();
        return std::move(job->result);
    }
    Result r;
    r.ok = r.image.decodeFile(path, r.error, origin);
    if (r.ok) r.image.premultiplyAlpha();
    return r;
}

std::vector<PictureDecoder::Finished> PictureDecoder::takeFinished() {
    std::vector<Finished> out;
    for (auto it = _jobs.begin(); it != _jobs.end();) {
        if (!it->second->done()) {
            ++it;
            continue;
        }
        std::shared_ptr<Job> job = std::move(it->second);
        it = _jobs.erase(it);
        // done() read the state the worker stored after its last write.
        out.push_back(Finished{job->path, job->stamp, std::move(job->result)});
    }
    return out;
}

void PictureDecoder::cancel(const std::string& path) {
    auto it = _jobs.find(path);
    if (it == _jobs.end()) return;
    it->second->claim();
    _jobs.erase(it);
}

void PictureDecoder::cancelAll() {
    for (auto& [path, job] : _jobs) job->claim();
    _jobs.clear();
}

}  // namespace pb
