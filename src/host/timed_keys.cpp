/*
 * Moves due keys into the buffer in order; next also passes filtered and dropped keys, so none
 * returns.
 */
#include "host/timed_keys.h"

#include "host/key_rules.h"

namespace host {

void DeliverKeysUpTo(TimedKeyQueue& q, uint64_t t) {
  while (q.next < q.keys.size() && q.keys[q.next].at <= t) {
    const KeyEntry& k = q.keys[q.next++].key;
    if (q.escapeOnly && k.scan != 1) continue;
    if (q.buffer.size() < kKeyBufferSize) q.buffer.push_back(k);
  }
}

}  // namespace host
