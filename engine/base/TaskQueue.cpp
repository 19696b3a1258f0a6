/*
 * Collects callbacks from any thread under a mutex and runs them in posting order on the main
 * thread.
 */
#include "engine/base/TaskQueue.h"

#include "engine/base/Assert.h"

namespace pb {

TaskQueue* TaskQueue::getInstance() {
    static TaskQueue q;
    return &q;
}

void TaskQueue::post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(_mutex);
    _tasks.push_back(std::move(task));
}

void TaskQueue::runPending() {
    PB_ASSERT_MAIN_THREAD("TaskQueue::runPending");
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Taken under the lock but run after it is let go: the mutex is not recursive, so a task
        // calling post() would otherwise deadlock.
        batch.swap(_tasks);
    }
    for (auto& t : batch) t();
}

size_t TaskQueue::pending() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _tasks.size();
}

void TaskQueue::clear() {
    PB_ASSERT_MAIN_THREAD("TaskQueue::clear");
    std::lock_guard<std::mutex> lock(_mutex);
    _tasks.clear();
    // Changes under the same lock as the drop, so no reader sees one without the other.
    ++_generation;
}

unsigned long TaskQueue::generation() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _generation;
}

}  // namespace pb
