#include "frame_png_pool.h"

#include <algorithm>

#include "output_files.h"
#include "stop_signals.h"

namespace capture {

FramePngPool::FramePngPool(unsigned threads) : limit_(4 * std::max(threads, 1u)) {
  const StopSignalsToMainThread stops;
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { Work(); });
}

FramePngPool::~FramePngPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned FramePngPool::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

void FramePngPool::Add(uint64_t n, const std::string& path, const host::IndexedFrame& frame) {
  std::unique_lock<std::mutex> lock(mu_);
  room_.wait(lock, [this] { return queue_.size() < limit_; });
  std::unique_ptr<host::IndexedFrame> copy;
  if (!spare_.empty()) {
    copy = std::move(spare_.back());
    spare_.pop_back();
  } else {
    copy = std::make_unique<host::IndexedFrame>();
  }
  *copy = frame;
  queue_.push_back(Job{n, path, std::move(copy)});
  lock.unlock();
  wake_.notify_one();
}

std::string FramePngPool::Failure() {
  std::lock_guard<std::mutex> lock(mu_);
  return failure_;
}

std::string FramePngPool::Finish() {
  std::unique_lock<std::mutex> lock(mu_);
  room_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
  return failure_;
}

void FramePngPool::Work() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mu_);
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopped
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    room_.notify_all();

    std::string why;
    const bool written = WriteFramePng(job.path, *job.frame, why);

    lock.lock();
    --busy_;
    if (!written && (!failed_ || job.n < failedFrame_)) {
      failed_ = true;
      failedFrame_ = job.n;
      failure_ = why;
    }
    spare_.push_back(std::move(job.frame));
    lock.unlock();
    room_.notify_all();
  }
}

}  // namespace capture
