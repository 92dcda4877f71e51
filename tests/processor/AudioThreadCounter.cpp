/*
 * Puts its own versions of the C library's heap, lock and waiting functions in front of the real
 * ones, so that calls from the program and its libraries pass through here. Each version makes a
 * note and then hands the call on with its arguments unchanged. A note counts only while the
 * calling thread is between start and stop, and the flag and counts are thread-local, so other
 * threads neither add to a measurement nor need a lock. The heap functions reach the C library by
 * its internal names; the others look up the real function on first use.
 */
#include "AudioThreadCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>

// The C library's own allocator, which the interposed heap functions hand on to.
extern "C" void* __libc_malloc (std::size_t);
// The heap functions use these names and not next(), because dlsym may itself allocate and would
// then re-enter the function whose address it was still looking up.
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void* __libc_valloc (std::size_t);

namespace
{
// Static thread-local storage of the program itself: reading it allocates nothing.
thread_local bool counting = false;
// One set for each thread, so plain ints are enough and no atomics are needed.
thread_local AudioThreadCounter::Counts counts;

// Runs inside malloc and free, so it must not allocate: that would recurse without end.
void noteHeapCall() noexcept
{
    if (counting)
        ++counts.heapCalls;
}

// Called before the real function, so it counts attempts: a trylock that fails counts like one
// that succeeds.
void noteLock() noexcept
{
    if (counting)
        ++counts.locks;
}

// Counts calls to the functions, whether or not the kernel is entered: a sem_post with nobody
// waiting still counts as one.
void noteSystemCall() noexcept
{
    if (counting)
        ++counts.systemCalls;
}

/** The next definition of a function after this program's, looked up once; the store is of
    one pointer, so two threads that race here store the same value.
*/
template <typename Function>
Function next (Function& cached, const char* name) noexcept
{
    // RTLD_NEXT skips this program's own definition; an ordinary lookup could find the interposed
    // function again, and it would call itself forever.
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));

    return cached;
}

// The parameters and arguments come with their own parentheses, so one macro fits any fixed
// signature: the same list declares the function and the pointer to the real one. For sched_yield
// both are empty, and the last line becomes next (real, "sched_yield") ().
#define TESSIVIEW_FORWARD(note, result, name, parameters, arguments)    \
    extern "C" result name parameters                                  \
    {                                                                  \
        note();                                                        \
        static result (*real) parameters = nullptr;                    \
        return next (real, #name) arguments;                           \
    }
} // namespace

void AudioThreadCounter::start() noexcept
{
    // Cleared before counting begins. Measurements do not nest: an inner one would wipe the outer
    // one's counts, and its stop would end both.
    counts = {};
    counting = true;
}

AudioThreadCounter::Counts AudioThreadCounter::stop() noexcept
{
    // Switched off first, so nothing done after the work is counted. It must run on the thread
    // that called start, as countDuring ensures.
    counting = false;
    return counts;
}

extern "C" void* malloc (std::size_t size)
{
    noteHeapCall();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteHeapCall();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, std::size_t size)
{
    noteHeapCall();
    return __libc_realloc (pointer, size);
}

extern "C" void free (void* pointer)
{
    // Counts free of a null pointer too, since the pointer is not looked at.
    noteHeapCall();
    __libc_free (pointer);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    noteHeapCall();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteHeapCall();
    return __libc_memalign (alignment, size);
}

extern "C" void* valloc (std::size_t size)
{
    noteHeapCall();
    return __libc_valloc (size);
}

extern "C" int posix_memalign (void** pointer, std::size_t alignment, std::size_t size)
{
    noteHeapCall();
    *pointer = __libc_memalign (alignment, size);
    // Reports failure through the return value, as posix_memalign must. A null result for a size
    // of 0 is not an error and gives 0; for any other size it gives ENOMEM.
    return *pointer != nullptr || size == 0 ? 0 : ENOMEM;
}

// The static function-local pointers are plain (constant-initialised) statics: no guard, no lock.
TESSIVIEW_FORWARD (noteLock, int, pthread_mutex_lock, (pthread_mutex_t * mutex), (mutex))
TESSIVIEW_FORWARD (noteLock, int, pthread_mutex_trylock, (pthread_mutex_t * mutex), (mutex))
TESSIVIEW_FORWARD (noteLock, int, pthread_mutex_timedlock, (pthread_mutex_t * mutex, const struct timespec* until), (mutex, until))
TESSIVIEW_FORWARD (noteLock, int, pthread_rwlock_rdlock, (pthread_rwlock_t * lock), (lock))
TESSIVIEW_FORWARD (noteLock, int, pthread_rwlock_wrlock, (pthread_rwlock_t * lock), (lock))
TESSIVIEW_FORWARD (noteLock, int, pthread_spin_lock, (pthread_spinlock_t * lock), (lock))

TESSIVIEW_FORWARD (noteSystemCall, ssize_t, write, (int file, const void* data, std::size_t size), (file, data, size))
TESSIVIEW_FORWARD (noteSystemCall, ssize_t, writev, (int file, const struct iovec* parts, int count), (file, parts, count))
TESSIVIEW_FORWARD (noteSystemCall, ssize_t, send, (int socket, const void* data, std::size_t size, int flags), (socket, data, size, flags))
TESSIVIEW_FORWARD (noteSystemCall, int, pthread_cond_signal, (pthread_cond_t * condition), (condition))
TESSIVIEW_FORWARD (noteSystemCall, int, pthread_cond_broadcast, (pthread_cond_t * condition), (condition))
TESSIVIEW_FORWARD (noteSystemCall, int, pthread_cond_wait, (pthread_cond_t * condition, pthread_mutex_t* mutex), (condition, mutex))
TESSIVIEW_FORWARD (noteSystemCall, int, sem_post, (sem_t * semaphore), (semaphore))
TESSIVIEW_FORWARD (noteSystemCall, int, sem_wait, (sem_t * semaphore), (semaphore))
TESSIVIEW_FORWARD (noteSystemCall, int, sched_yield, (), ())
TESSIVIEW_FORWARD (noteSystemCall, int, nanosleep, (const struct timespec* duration, struct timespec* left), (duration, left))
TESSIVIEW_FORWARD (noteSystemCall, int, clock_nanosleep, (clockid_t clock, int flags, const struct timespec* duration, struct timespec* left), (clock, flags, duration, left))

// syscall takes a variable list; the futex calls of atomic waits and wakes pass at most six
// machine words.
extern "C" long syscall (long number, ...)
{
    noteSystemCall();

    va_list list;
    va_start (list, number);
    // All six are read and passed on whatever the call number, because the number of arguments is
    // not known here; the kernel uses only those that the call takes.
    long words[6];

    for (auto& word : words)
        word = va_arg (list, long);

    va_end (list);

    // Written out by hand because a variable argument list cannot be handed on by name, as the
    // macro does.
    static long (*real) (long, ...) = nullptr;
    return next (real, "syscall") (number, words[0], words[1], words[2], words[3], words[4], words[5]);
}
