#pragma once
// A few threads running blocking network jobs. stop() drops jobs not yet
// started and waits for running ones (which should watch their cancel flag).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pb::net {

class WorkerPool {
public:
    explicit WorkerPool(size_t threads) : _size(threads) {}
    ~WorkerPool() { stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) return;
        _jobs.push_back(std::move(job));
        if (_threads.size() < _size && _idle == 0) _threads.emplace_back([this] { run(); });
        _cv.notify_one();
    }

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

}  // namespace pb::net
