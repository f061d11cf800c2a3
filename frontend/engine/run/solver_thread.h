// A worker thread for solver calls, so that the window keeps processing events
// while a solver library advances the arrays.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>


namespace zpr {

// One worker for the life of a run loop (the CPU library's thread team stays
// attached to it between calls). run() hands a job over and returns when the job
// has finished; meanwhile the calling thread runs a wait callback every few
// milliseconds (the window processes its events there). The caller must not
// touch the arrays the job uses until then.
class SolverThread {
 public:
  SolverThread() : worker_([this] { serve(); }) {}
  ~SolverThread() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  SolverThread(const SolverThread&) = delete;
  SolverThread& operator=(const SolverThread&) = delete;

  // `wait` runs on the calling thread every few milliseconds until the job is done
  // (the window processes its events there).
  void run(const std::function<void()>& wait, std::function<void()> job) {
    std::unique_lock lock(mutex_);
    job_ = std::move(job);
    done_ = false;
    error_ = nullptr;
    wake_.notify_all();
    while (!finished_.wait_for(lock, std::chrono::milliseconds(3), [this] { return done_; })) {
      lock.unlock();
      wait();
      lock.lock();
    }
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || job_; });
      if (quit_) return;
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      lock.unlock();
      std::exception_ptr error;
      try {
        job();
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      error_ = error;
      done_ = true;
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::function<void()> job_;
  std::exception_ptr error_;
  bool done_ = true;
  bool quit_ = false;
  std::thread worker_;  // last: started once everything above exists
};

}  // namespace zpr
