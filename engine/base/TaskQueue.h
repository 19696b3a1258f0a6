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
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _tasks;
};

}  // namespace pb
