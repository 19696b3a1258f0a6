#pragma once
// Contract checks. PB_ASSERT is on where PB_ASSERTS is 1 (debug and sanitizer
// builds) and costs nothing elsewhere. A failed check goes to the assert
// handler: by default one line on stderr, then abort; a host or a test may put
// its own in place.
//
// The main thread is the one that runs the director's frames: the first frame
// records it, and until then every thread counts as main (set-up code runs
// before the first frame, wherever the platform calls it from).
namespace pb {

using AssertHandler = void (*)(const char* expr, const char* file, int line, const char* what);
// Null puts the default back. Returns the handler it replaces.
AssertHandler setAssertHandler(AssertHandler handler);
void assertFailed(const char* expr, const char* file, int line, const char* what);

// Records the calling thread as the main thread, unless one is recorded.
void noteMainThread();
// Forgets the recorded main thread (the director is gone).
void forgetMainThread();
bool isMainThread();

}  // namespace pb

#ifndef PB_ASSERTS
#define PB_ASSERTS 0
#endif

#if PB_ASSERTS
#define PB_ASSERT(cond, what) \
    do { if (!(cond)) ::pb::assertFailed(#cond, __FILE__, __LINE__, what); } while (0)
#else
#define PB_ASSERT(cond, what) do { (void)sizeof(!(cond)); } while (0)
#endif

#define PB_ASSERT_MAIN_THREAD(what) PB_ASSERT(::pb::isMainThread(), what ": main thread only")
