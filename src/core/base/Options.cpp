/*
 * Keeps one shared, immutable options snapshot behind a mutex: readers copy the pointer under the
 * lock, and publishers swap a new one in.
 */
#include "core/base/Options.h"

#include <mutex>

namespace morvane {

namespace {

std::mutex& SnapshotMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const TOptions>& Snapshot() {
  static std::shared_ptr<const TOptions> s = std::make_shared<const TOptions>();
  return s;
}

}  // namespace

std::shared_ptr<const TOptions> COptions::Current() {
  std::lock_guard lock(SnapshotMutex());
  return Snapshot();
}

void COptions::Publish(TOptions options) {
  // The new snapshot is built before locking, so the lock covers only the pointer swap.
  auto next = std::make_shared<const TOptions>(std::move(options));
  std::lock_guard lock(SnapshotMutex());
  Snapshot() = std::move(next);
}

void COptions::Reset() { Publish(TOptions{}); }

}  // namespace morvane
