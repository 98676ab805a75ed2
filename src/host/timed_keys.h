// Keys for the machines that emulate time (the virtual host, the browser's):
// each key carries the moment the program may first see it, and enters the
// keyboard buffer once the machine's time reaches that moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "host/host.h"

namespace host {

struct TimedKey {
  uint64_t at = 0;  // ns of emulated time
  KeyEntry key;
};

struct TimedKeyQueue {
  std::vector<TimedKey> keys;  // in order of time
  size_t next = 0;             // the first key not yet due
  std::deque<KeyEntry> buffer;
  bool escapeOnly = false;  // the Escape filter: every other key is dropped

  // The oldest key in the buffer, if there is one.
  bool Take(KeyEntry& key) {
    if (buffer.empty()) return false;
    key = buffer.front();
    buffer.pop_front();
    return true;
  }
};

// Lets every key due by t into the buffer (a full buffer drops it).
void DeliverKeysUpTo(TimedKeyQueue& q, uint64_t t);

}  // namespace host
