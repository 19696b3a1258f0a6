#pragma once
// A fixed number of threads running jobs in the order they were posted:
// picture decoding and encoding (the shared pool), and each network client's
// blocking transfers (a pool of its own). Threads start on first use. Jobs
// must not touch nodes, GL or the store: they hand results back to the main
// thread through their own state or the task queue.
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pb {

class JobPool {
public:
    explicit JobPool(size_t threads) : _size(threads ? threads : 1) {}
    ~JobPool() { stop(); }
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    // The process-wide pool: one thread fewer than the process may run on
    // cores (the main thread is the last one), at least one, at most eight.
    static JobPool& shared() {
        static JobPool pool([] {
            size_t n = usableCores();
            return n <= 2 ? size_t(1) : std::min<size_t>(n - 1, 8);
        }());
        return pool;
    }

    // Cores this process may run on: a process held to two cores gains
    // nothing from more threads, and its main thread would lose its core.
    static size_t usableCores() {
        // A C library without the GNU extensions knows only the machine's count.
#if defined(__linux__) && defined(CPU_COUNT)
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return static_cast<size_t>(CPU_COUNT(&set));
#endif
        unsigned n = std::thread::hardware_concurrency();
        return n ? n : 1;
    }

    size_t threads() const { return _size; }

    void post(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) return;
        _jobs.push_back(std::move(job));
        if (_threads.size() < _size && _idle == 0) _threads.emplace_back([this] { run(); });
        _cv.notify_one();
    }

    // Drops jobs not yet started and waits for the running ones.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
            _jobs.clear();
        }
        _cv.notify_all();
        for (auto& t : _threads)
            if (t.joinable()) t.join();
        _threads.clear();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            ++_idle;
            _cv.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            --_idle;
            if (_stopping) return;
            auto job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    size_t _size;
    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    size_t _idle = 0;
    bool _stopping = false;
};

}  // namespace pb
