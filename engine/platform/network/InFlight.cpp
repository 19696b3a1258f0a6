/*
 * Tracks each network transfer from its start until its completion is queued for the main thread,
 * and can hold completions back so that they go out in start order instead of arrival order.
 * begin() registers a numbered ticket, and finish() or the ticket's destructor closes it through
 * finishId(). With holding off the completion is posted at once; with holding on it is stored
 * until settle() or setHolding(false) releases it. One State behind one mutex carries all of this,
 * and its condition variable wakes settle().
 */
#include "engine/platform/network/InFlight.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/base/TaskQueue.h"

namespace pb::net {

namespace {
using Clock = std::chrono::steady_clock;

// An entry with done set exists only when its transfer finished under holding; otherwise finishing
// erases the entry straight away.
struct Entry {
    bool done = false;
    bool abandoned = false;  // waited for its full time once
    bool waiting = false;    // settle() has started its clock
    Clock::time_point waitStart;
    std::function<void()> completion;
};

struct State {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t next = 1;
    bool holding = false;
    std::map<uint64_t, Entry> entries;  // by start order
};
State& state() {
    static State s;
    return s;
}
}  // namespace

class InFlight::Ticket {
public:
    explicit Ticket(uint64_t id) : id(id) {}
    // Covers a job that is dropped or cancelled before finish(): when the last copy of the ticket
    // goes, the entry is closed with no completion, so settle() does not wait for it.
    ~Ticket() {
        if (!finished) InFlight::finishId(id, nullptr);
    }
    uint64_t id;
    bool finished = false;
};

std::shared_ptr<InFlight::Ticket> InFlight::begin() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Ids only rise, so walking the map visits transfers in the order they began.
    uint64_t id = s.next++;
    s.entries[id] = Entry{};
    return std::make_shared<Ticket>(id);
}

void InFlight::finish(const std::shared_ptr<Ticket>& ticket, std::function<void()> completion) {
    if (!ticket || ticket->finished) return;
    // Set before the entry is closed, so neither a second finish() nor the destructor closes it
    // again.
    ticket->finished = true;
    finishId(ticket->id, std::move(completion));
}

void InFlight::finishId(uint64_t id, std::function<void()> completion) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto it = s.entries.find(id);
    if (it == s.entries.end()) return;
    if (!s.holding || it->second.abandoned) {
        // Posted now; an abandoned ticket's late answer is not held back.
        // Queued before the ticket goes, so count() never misses a completion
        // that is neither in flight nor queued yet.
        if (completion) TaskQueue::getInstance()->post(std::move(completion));
        s.entries.erase(it);
        return;
    }
    it->second.done = true;
    // May be empty for a dropped job; the release loops then erase the entry and post nothing.
    it->second.completion = std::move(completion);
    s.cv.notify_all();
}

void InFlight::setHolding(bool on) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.holding = on;
    // Turning holding on affects only transfers that finish afterwards.
    if (on) return;
    // Release whatever is held, in order.
    std::vector<std::function<void()>> ready;
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        if (it->second.done) {
            if (it->second.completion) ready.push_back(std::move(it->second.completion));
            it = s.entries.erase(it);
        } else {
            // Still running, so it stays; with holding now off, its completion will be posted as
            // soon as it finishes.
            ++it;
        }
    }
    lock.unlock();
    for (auto& c : ready) TaskQueue::getInstance()->post(std::move(c));
}

bool InFlight::isHolding() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().holding;
}

size_t InFlight::count() {
    std::lock_guard<std::mutex> lock(state().mutex);
    size_t n = 0;
    // Adds 1 for each unfinished entry: three entries with one finished and held give 2. Abandoned
    // transfers still count while they run.
    for (auto& [id, e] : state().entries) n += !e.done;
    return n;
}

// Blocks the caller until each ticket is finished or has used up its time. The clock starts when
// this loop first sees the ticket, not at begin(): with a limit of 5 s, one seen at 0 s is given
// up at 5 s and one first seen at 3 s at 8 s.
void InFlight::settle(double perTicketSeconds) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(perTicketSeconds));
    for (;;) {
        auto now = Clock::now();
        bool pending = false;
        Clock::time_point deadline = Clock::time_point::max();
        for (auto& [id, e] : s.entries) {
            if (e.done || e.abandoned) continue;
            if (!e.waiting) {
                e.waiting = true;
                e.waitStart = now;
            }
            if (now - e.waitStart >= limit) {
                // The entry stays in the map, but later passes and later calls skip it instead of
                // waiting again.
                e.abandoned = true;
                logWarning("network: a transfer still runs after %.0f s; the run goes on without it", perTicketSeconds);
                continue;
            }
            pending = true;
            if (e.waitStart + limit < deadline) deadline = e.waitStart + limit;
        }
        if (!pending) break;
        // The wait releases the mutex so finishId() can get in. Each wake-up, early or not,
        // rescans the entries, so a spurious one does no harm.
        s.cv.wait_until(lock, deadline);
    }
    // Everything finished (or given up on): completions go out in start order.
    std::vector<std::function<void()>> ready;
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        // Only abandoned transfers, or ones just begun, can be unfinished here. Results held from
        // 3, 1 and 2 go out as 1, 2, 3.
        if (!it->second.done) {
            ++it;
            continue;
        }
        if (it->second.completion) ready.push_back(std::move(it->second.completion));
        it = s.entries.erase(it);
    }
    lock.unlock();
    for (auto& c : ready) TaskQueue::getInstance()->post(std::move(c));
}

}  // namespace pb::net
