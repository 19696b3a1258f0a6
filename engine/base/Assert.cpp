/*
 * Keeps the replaceable assert handler and the id of the main thread, both in atomics because
 * checks may run on any thread.
 */
#include "engine/base/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace pb {

namespace {
void defaultHandler(const char* expr, const char* file, int line, const char* what) {
    // Written to stderr directly and flushed, because abort does not promise to flush open
    // streams.
    std::fprintf(stderr, "%s:%d: contract broken: %s (%s)\n", file, line, what, expr);
    std::fflush(stderr);
    std::abort();
}

std::atomic<AssertHandler> g_handler{&defaultHandler};
// A default-constructed id is no thread: nothing recorded yet.
std::atomic<std::thread::id> g_main{};
}  // namespace

AssertHandler setAssertHandler(AssertHandler handler) {
    return g_handler.exchange(handler ? handler : &defaultHandler);
}

void assertFailed(const char* expr, const char* file, int line, const char* what) {
    g_handler.load()(expr, file, line, what);
}

void noteMainThread() {
    // The exchange succeeds only while no id is stored, so the first caller stays the main thread
    // and later calls change nothing until forgetMainThread.
    std::thread::id none{};
    g_main.compare_exchange_strong(none, std::this_thread::get_id());
}

void forgetMainThread() { g_main.store(std::thread::id{}); }

bool isMainThread() {
    std::thread::id main = g_main.load();
    return main == std::thread::id{} || main == std::this_thread::get_id();
}

}  // namespace pb
