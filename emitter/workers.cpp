#include "emitter/workers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace zelvar {

unsigned configuredThreads() {
    if (const char *text = std::getenv("ZELVAR_THREADS")) {
        char *end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n >= 1 && n <= 256) return unsigned(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

Workers::Workers(unsigned threads) : threads_(std::max(1u, threads)) { std::fegetenv(&environment_); }

Workers::~Workers() {
    {
        std::unique_lock<std::mutex> lock(lock_);
        while (runOne(lock)) {}
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : pool_) t.join();
}

void Workers::start() {
    // Threads that cannot be made leave the work to the ones there are, at worst the caller's.
    for (unsigned i = 1; i < threads_; ++i) {
        try {
            pool_.emplace_back([this] { work(); });
        } catch (...) {
            break;
        }
    }
}

bool Workers::runOne(std::unique_lock<std::mutex> &lock) {
    if (jobs_.empty()) return false;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    std::exception_ptr failed;
    try {
        job();
    } catch (...) {
        failed = std::current_exception();
    }
    lock.lock();
    if (failed && !failure_) failure_ = failed;
    if (--running_ == 0 && jobs_.empty()) idle_.notify_all();
    return true;
}

void Workers::work() {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, nothing left
        if (seen != batch_) {
            seen = batch_;
            std::fesetenv(&environment_);
        }
        ++onWorkers_;
        runOne(lock);
    }
}

void Workers::submit(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(lock_);
    if (threads_ == 1) {
        jobs_.push_back(std::move(job));
        runOne(lock);
        return;
    }
    if (pool_.empty()) start();
    if (jobs_.empty() && running_ == 0) {
        std::fegetenv(&environment_);
        ++batch_;
    }
    jobs_.push_back(std::move(job));
    // The caller goes on with its own work (for the paths: the next births) while the pool's
    // threads take the jobs; only a queue far longer than they can soon start on makes it
    // take one on itself.
    if (jobs_.size() > 1024 * size_t(threads_)) runOne(lock);
    lock.unlock();
    wake_.notify_one();
}

void Workers::wait() {
    std::unique_lock<std::mutex> lock(lock_);
    while (runOne(lock)) {}
    idle_.wait(lock, [this] { return running_ == 0 && jobs_.empty(); });
    if (failure_) {
        std::exception_ptr failed = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failed);
    }
}

void Workers::forEach(size_t n, const std::function<void(size_t)> &job) {
    if (n == 0) return;
    if (threads_ == 1 || n == 1) {
        for (size_t i = 0; i < n; ++i) job(i);
        return;
    }
    // Each thread takes the next index in turn, so long jobs do not hold up short ones.
    auto next = std::make_shared<std::atomic<size_t>>(0);
    auto take = [next, n, &job] {
        for (size_t i; (i = next->fetch_add(1)) < n;) job(i);
    };
    const size_t helpers = std::min<size_t>(threads_, n);
    std::exception_ptr failed;
    try {
        for (size_t h = 0; h < helpers; ++h) submit(take);
    } catch (...) {
        // Memory ran out handing the jobs out: the caller takes what is left itself.
        try {
            take();
        } catch (...) {
            failed = std::current_exception();
        }
    }
    // Also before anything is thrown: the jobs handed out use `job`.
    wait();
    if (failed) std::rethrow_exception(failed);
}

size_t Workers::jobsOnWorkers() const {
    std::lock_guard<std::mutex> hold(lock_);
    return onWorkers_;
}

namespace {
std::unique_ptr<Workers> workers;
}

Workers &moduleWorkers() {
    if (!workers) workers = std::make_unique<Workers>(configuredThreads());
    return *workers;
}

void stopModuleWorkers() { workers.reset(); }

}  // namespace zelvar
