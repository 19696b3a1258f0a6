#pragma once
// Tasks posted from any thread, run on the main thread once per frame (after
// input, before scheduled updates and actions).
#include <functional>
#include <mutex>
#include <vector>

namespace pb {

class TaskQueue {
public:
    static TaskQueue* getInstance();
    void post(std::function<void()> task);
    // Runs the tasks queued before this call; tasks they post wait for the next frame.
    void runPending();
    size_t pending() const;
    // Drops every queued task; generation() counts these drops, so a poster
    // that keeps one task queued can tell its task is gone.
    void clear();
    unsigned long generation() const;

private:
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _tasks;
    unsigned long _generation = 0;
};

}  // namespace pb
