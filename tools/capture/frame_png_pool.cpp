/*
 * Encodes 320x200 indexed frames as PNG and writes them from a pool of worker threads. Add copies
 * a frame into a bounded queue, a worker takes it, encodes and writes it outside the lock, and
 * gives the copy back for reuse. The queue, the counters and the first failure are shared under
 * one mutex, while each worker has an encoder of its own. Finish has to be called before the pool
 * is destroyed if every queued frame is to reach its file.
 */
#include "frame_png_pool.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/frame_rgb.h"
#include "host/output_path.h"
#include "stop_signals.h"

namespace capture {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr size_t kRowBytes = 1 + kWidth;  // filter type 0 (none), then the pixels

// PNG stores its integers with the highest byte first, whatever the machine's own order.
void PutBe(std::vector<uint8_t>& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk: length, type, data, and the CRC of type and data. data may lie
// inside b already (reserved by BeginChunk).
size_t BeginChunk(std::vector<uint8_t>& b, const char (&type)[5]) {
  // An offset rather than a pointer, since the vector may move as it grows. The zero length
  // written next is a placeholder that EndChunk fills in.
  const size_t start = b.size();
  PutBe(b, 0);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(type[i]));
  return start;
}
void EndChunk(std::vector<uint8_t>& b, size_t start) {
  // The 8 bytes taken off are the length and type fields. For IHDR 21 bytes lie behind start, so
  // the length is 13, and the CRC runs over 17: type and data without the length.
  const auto length = static_cast<uint32_t>(b.size() - start - 8);
  for (int i = 0; i < 4; ++i)
    b[start + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), b.data() + start + 4, length + 4);
  PutBe(b, static_cast<uint32_t>(crc));
}

}  // namespace

struct FramePngEncoder::Stream {
  // Must start zeroed: null allocator pointers tell zlib to use its own.
  z_stream z{};
  // False when zlib could not be set up; Encode then returns an empty file, and the destructor has
  // nothing to end.
  bool ready = false;
};

FramePngEncoder::FramePngEncoder() : zlib_(std::make_unique<Stream>()), rows_(kRowBytes * kHeight, 0) {
  // libpng's settings for these frames: level 1, a 32 KB window, memory
  // level 8, the default strategy.
  zlib_->ready = deflateInit2(&zlib_->z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

FramePngEncoder::~FramePngEncoder() {
  if (zlib_->ready) deflateEnd(&zlib_->z);
}

// Returns an empty vector on failure. A text-mode frame comes out as a black picture with a single
// palette entry.
const std::vector<uint8_t>& FramePngEncoder::Encode(const host::IndexedFrame& frame) {
  static const uint8_t kBlank[kWidth * kHeight] = {};
  const uint8_t* pixels = frame.text ? kBlank : frame.pixels;
  uint8_t highest = 0;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * kWidth;
    // Copies past the first byte of each row, which has been 0 since the constructor and so keeps
    // meaning "no filter".
    std::memcpy(&rows_[static_cast<size_t>(y) * kRowBytes + 1], row, kWidth);
    for (int x = 0; x < kWidth; ++x) highest = std::max(highest, row[x]);
  }
  file_.clear();
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Byte by byte: GCC 12 misreads an insert into the cleared vector as an overflow.
  for (uint8_t b : kSignature) file_.push_back(b);
  size_t chunk = BeginChunk(file_, "IHDR");
  PutBe(file_, kWidth);
  PutBe(file_, kHeight);
  // 8 bits, palette, deflate, adaptive filters, not interlaced.
  for (const uint8_t b : {uint8_t{8}, uint8_t{3}, uint8_t{0}, uint8_t{0}, uint8_t{0}}) file_.push_back(b);
  EndChunk(file_, chunk);
  chunk = BeginChunk(file_, "PLTE");
  // The palette must cover every index in use: with 37 as the highest it gets 38 entries, 114
  // bytes.
  for (int i = 0; i <= highest; ++i) {
    for (int c = 0; c < 3; ++c) file_.push_back(frame.text ? 0 : host::DacLevel(frame.dac[3 * i + c]));
  }
  EndChunk(file_, chunk);
  chunk = BeginChunk(file_, "IDAT");
  z_stream& z = zlib_->z;
  deflateReset(&z);
  const size_t at = file_.size();
  // Room for the worst case lets a single deflate call with Z_FINISH complete. The surplus is cut
  // off before EndChunk, which takes the chunk's length from the vector's size.
  file_.resize(at + deflateBound(&z, rows_.size()));
  z.next_in = rows_.data();
  z.avail_in = static_cast<uInt>(rows_.size());
  z.next_out = file_.data() + at;
  z.avail_out = static_cast<uInt>(file_.size() - at);
  const int rc = zlib_->ready ? deflate(&z, Z_FINISH) : Z_STREAM_ERROR;
  if (rc != Z_STREAM_END) {
    file_.clear();
    return file_;
  }
  file_.resize(at + z.total_out);
  EndChunk(file_, chunk);
  chunk = BeginChunk(file_, "IEND");
  EndChunk(file_, chunk);
  return file_;
}

bool FramePngEncoder::Write(const std::string& path, const host::IndexedFrame& frame, std::string& error) {
  const std::vector<uint8_t>& bytes = Encode(frame);
  if (bytes.empty()) {
    errno = ENOMEM;  // zlib could not take the frame
    error = host::ErrnoReason(path);
    return false;
  }
  // Frames are many and cheap to make again: renamed complete, not synced.
  return host::WriteWholeOutput(path, bytes.data(), bytes.size(), false, error);
}

// Four waiting frames per thread bound the memory; zero threads count as one, or Add would end up
// waiting forever.
FramePngPool::FramePngPool(unsigned threads) : limit_(4 * std::max(threads, 1u)) {
  const StopSignalsToMainThread stops;
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { Work(); });
}

FramePngPool::~FramePngPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under the lock, so that a worker between its check and its sleep cannot miss it. The
    // queue is emptied because workers leave only when they find it empty.
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned FramePngPool::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, which gives one thread. 4 cores
  // give 3 threads, 16 give 8.
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

void FramePngPool::Add(uint64_t n, const std::string& path, const host::IndexedFrame& frame) {
  std::unique_lock<std::mutex> lock(mu_);
  // Holds the caller back when writing is slower than the show, instead of dropping frames.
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
  // An empty queue is not enough, as the last jobs may still be being written. The pool can take
  // more frames afterwards, and a failure stays recorded.
  room_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
  return failure_;
}

void FramePngPool::Work() {
  FramePngEncoder encoder;
  for (;;) {
    std::unique_lock<std::mutex> lock(mu_);
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopped
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Counted under the same lock as the removal, so Finish never sees a taken job as done.
    ++busy_;
    lock.unlock();
    // Add and Finish both wait on room_ for different conditions, so waking just one could pick
    // the wrong waiter.
    room_.notify_all();

    std::string why;
    const bool written = encoder.Write(job.path, *job.frame, why);

    lock.lock();
    --busy_;
    // Workers finish in any order, so the lowest frame number decides: if 7 fails and then 5, the
    // reason for 5 is kept, and a later failure of 9 changes nothing.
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
