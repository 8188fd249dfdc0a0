// Locks the compiler checks: Clang's thread-safety attributes behind macros
// that are empty for every other compiler. A lock type declares itself a
// capability, its lock and unlock functions acquire and release it, a scoped
// guard is a scoped capability; the data a lock guards says so with
// KR70_GUARDED_BY, and a function that expects the lock held with
// KR70_REQUIRES. Clang's -Wthread-safety (an error in our Clang builds,
// cmake/Kr70.cmake) then reports every access without the lock.
//
// The platform's critical section (Platform/Threads.h) is a capability; the
// functions that enter and leave it are not annotated (a section entered in
// one function and left in another is legal there): code checks its use
// through Threading::CAutoLock. The standard library's mutexes are not
// annotated: every mutex of the tree, the platform's own included, is a
// Threading::CMutex or Threading::CRecursiveMutex (Platform/Mutex.h).
#pragma once

#if defined(__clang__)
#define KR70_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KR70_THREAD_ANNOTATION(x)
#endif

#define KR70_CAPABILITY(x) KR70_THREAD_ANNOTATION(capability(x))
#define KR70_SCOPED_CAPABILITY KR70_THREAD_ANNOTATION(scoped_lockable)
#define KR70_GUARDED_BY(x) KR70_THREAD_ANNOTATION(guarded_by(x))
#define KR70_PT_GUARDED_BY(x) KR70_THREAD_ANNOTATION(pt_guarded_by(x))
#define KR70_REQUIRES(...) KR70_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define KR70_ACQUIRE(...) KR70_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KR70_RELEASE(...) KR70_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define KR70_TRY_ACQUIRE(...) KR70_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define KR70_EXCLUDES(...) KR70_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define KR70_RETURN_CAPABILITY(x) KR70_THREAD_ANNOTATION(lock_returned(x))
#define KR70_NO_THREAD_SAFETY_ANALYSIS KR70_THREAD_ANNOTATION(no_thread_safety_analysis)
