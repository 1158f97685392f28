#include "engine/net/DetachedThread.h"

#include <pthread.h>

namespace orq::engine {

bool startDetachedThread(size_t stackBytes, void* (*main)(void*), void* arg) {
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, stackBytes);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attr, main, arg) == 0;
    ::pthread_attr_destroy(&attr);
    return started;
}

}  // namespace orq::engine
