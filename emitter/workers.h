// Threads that take work off the host's thread where the result cannot depend on them: paths
// of particles that draw no random numbers after their birth, and subtrees of a collision tree.
// The host's thread hands jobs out and helps with them while it waits; the host's services,
// progress, messages and abort stay with it.
#pragma once

#include <cfenv>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvar {

// The threads the module may use, the host's included: ZELVAR_THREADS when it holds a whole
// number from 1 to 256, else every processor there is. 1 keeps everything on the host's thread.
unsigned configuredThreads();

class Workers {
public:
    // `threads` in all, the caller's included: threads - 1 of its own, started on first use.
    explicit Workers(unsigned threads);
    ~Workers();  // finishes the jobs handed out, then stops the threads
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    unsigned threads() const { return threads_; }

    // Hands a job out. Only with a great many waiting does the caller run one of them first, so
    // that work does not pile up without end.
    void submit(std::function<void()> job);
    // Runs waiting jobs on the caller's thread too until every job handed out has finished;
    // then rethrows the first exception a job let out, if any.
    void wait();
    // job(i) for every i below n, spread over the threads; returns when all are done.
    void forEach(size_t n, const std::function<void(size_t)> &job);

    // Jobs that ran on threads of the pool's own, for tests and benchmarks.
    size_t jobsOnWorkers() const;

private:
    void start();
    void work();
    bool runOne(std::unique_lock<std::mutex> &lock);

    const unsigned threads_;
    std::vector<std::thread> pool_;
    mutable std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    size_t running_ = 0;
    size_t onWorkers_ = 0;
    std::exception_ptr failure_;
    // The floating-point settings of the thread that handed the jobs out, which the pool's
    // threads take on, so that they compute exactly as it would.
    std::fenv_t environment_;
    unsigned long batch_ = 0;
    bool stopping_ = false;
};

// The module's workers, made with configuredThreads() on first use; stopModuleWorkers() ends
// them at module shutdown.
Workers &moduleWorkers();
void stopModuleWorkers();

}  // namespace zelvar
