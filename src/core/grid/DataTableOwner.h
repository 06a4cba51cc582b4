// The owner of a table that two threads share: the lock that every access to the table takes.
// The grid window holds one; the fetching thread appends rows under the same lock.
#pragma once

#include <mutex>
#include <optional>

#include "core/grid/DataTable.h"

namespace morvane {

class CDataTableOwner {
 public:
  CDataTableOwner() = default;
  CDataTableOwner(const CDataTableOwner&) = delete;
  CDataTableOwner& operator=(const CDataTableOwner&) = delete;

  // BasicLockable, recursive: a thread that holds the lock may take it again.
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  bool try_lock() { return m_mutex.try_lock(); }

  // The table; use only while holding the lock.
  CDataTable& Table() { return m_table; }

  // The aggregate of a selection, reused while selection, kind and table are unchanged. Call
  // while holding the lock.
  String Aggregate(const TGridSelection& selection, int kind) {
    if (m_cache && m_cache->selection == selection && m_cache->nKind == kind &&
        m_cache->nChangeCount == m_table.ChangeCount())
      return m_cache->strText;
    String text = m_table.Aggregate(selection, kind);
    m_cache = TCache{selection, kind, m_table.ChangeCount(), text};
    return text;
  }

 private:
  struct TCache {
    TGridSelection selection;
    int nKind = 0;
    std::int64_t nChangeCount = 0;
    String strText;
  };
  std::recursive_mutex m_mutex;
  CDataTable m_table;
  std::optional<TCache> m_cache;
};

}  // namespace morvane
