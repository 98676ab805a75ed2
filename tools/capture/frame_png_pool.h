// Frames written as PNG on a few threads while the show goes on: the run
// hands over a copy of each frame and moves on; the files come out the same
// as written one by one, each complete under its name or not at all.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"

namespace capture {

// Indexed PNGs of scanned-out frames, as WriteFramePng makes them (the DAC as
// the palette up to the highest index in use, unfiltered rows, zlib level 1),
// from one zlib stream that is reset for each frame instead of made again,
// and each file written in one piece.
class FramePngEncoder {
 public:
  FramePngEncoder();
  ~FramePngEncoder();
  FramePngEncoder(const FramePngEncoder&) = delete;
  FramePngEncoder& operator=(const FramePngEncoder&) = delete;

  // The whole file; valid until the next call.
  const std::vector<uint8_t>& Encode(const host::IndexedFrame& frame);
  // The file at path, complete under its name or not at all. False with
  // "path: reason".
  bool Write(const std::string& path, const host::IndexedFrame& frame, std::string& error);

 private:
  struct Stream;
  std::unique_ptr<Stream> zlib_;
  std::vector<uint8_t> rows_;  // the filter byte of each row, then its pixels
  std::vector<uint8_t> file_;
};

class FramePngPool {
 public:
  explicit FramePngPool(unsigned threads);
  FramePngPool(const FramePngPool&) = delete;
  FramePngPool& operator=(const FramePngPool&) = delete;
  // Waits for the frames being written; the ones not begun are dropped.
  ~FramePngPool();

  // Queues frame n to be written to path; waits while enough are queued.
  void Add(uint64_t n, const std::string& path, const host::IndexedFrame& frame);
  // The failure of the earliest frame that could not be written so far
  // ("path: reason"), empty when none.
  std::string Failure();
  // Waits until every queued frame is written; then Failure().
  std::string Finish();

  // Threads for this machine: one core stays with the show.
  static unsigned DefaultThreads();

 private:
  struct Job {
    uint64_t n;
    std::string path;
    std::unique_ptr<host::IndexedFrame> frame;
  };
  void Work();

  std::mutex mu_;
  std::condition_variable wake_;  // a job came, or the end
  std::condition_variable room_;  // a job was taken or done
  std::deque<Job> queue_;
  size_t limit_;
  size_t busy_ = 0;
  bool stop_ = false;
  bool failed_ = false;
  uint64_t failedFrame_ = 0;
  std::string failure_;
  std::vector<std::unique_ptr<host::IndexedFrame>> spare_;  // frames to reuse
  std::vector<std::thread> threads_;
};

}  // namespace capture
