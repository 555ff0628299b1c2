// A thread of the platform's own that takes no signal: the quit signals keep going to the
// program's threads, whose waits they end.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace pk7 {

// Starts `run` on a new thread with every signal blocked (it inherits the mask); the calling
// thread's mask is as it was.
template <class Run>
std::thread startThreadWithSignalsBlocked(Run&& run) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread thread(std::forward<Run>(run));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace pk7
