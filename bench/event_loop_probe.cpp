// Loaded into a Qt program with LD_PRELOAD by sfp_startup_bench: when the program's event loop first
// waits for events (everything the start did is done and shown), it writes the monotonic clock's
// reading and its CPU time in seconds, one line, to the descriptor KQ_EVENT_LOOP_PROBE_FD names, and
// ends the program at once. Its peak memory is then what its start needed.
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void reportAndEnd() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%lld.%09ld %.6f\n",
                                     static_cast<long long>(now.tv_sec), now.tv_nsec, cpu);
    if (const char* fd = std::getenv("KQ_EVENT_LOOP_PROBE_FD"); fd != nullptr && length > 0) [[maybe_unused]]
        const ssize_t written = ::write(std::atoi(fd), line, static_cast<std::size_t>(length));
    ::_exit(0);
}

void watchEventLoop() {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, reportAndEnd);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchEventLoop)
