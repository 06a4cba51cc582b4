// The memory of one table: row records and the blocks of long texts and binaries.
//
// Rows and small blocks are cut from 256 KiB chunks; freed rows are reused through a free list
// (every row of a table has the same size). A freed small text block is only counted as waste
// until the table is cleared; blocks above 16 KiB are separate allocations freed at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/grid/DataTable.h"

namespace morvane {

class CDataTable::CStore {
 public:
  static constexpr std::size_t kChunkSize = 256 * 1024;
  static constexpr std::size_t kLargeBlock = 16 * 1024;
  static constexpr std::uint32_t kOwnBlockBit = 0x80000000u;

  // A zero-filled row of `size` bytes.
  std::byte* AllocateRow(std::size_t size) {
    if (m_pFreeRows) {
      std::byte* row = m_pFreeRows;
      std::memcpy(&m_pFreeRows, row, sizeof(std::byte*));
      std::memset(row, 0, size);
      return row;
    }
    std::byte* row = Cut(size);
    std::memset(row, 0, size);
    return row;
  }
  void FreeRow(std::byte* row) {
    std::memcpy(row, &m_pFreeRows, sizeof(std::byte*));
    m_pFreeRows = row;
  }

  // A block with a 4-byte header (the byte count) followed by `bytes` bytes; returns the
  // header's address (4-aligned).
  std::byte* AllocateBlock(std::uint32_t bytes) {
    const std::size_t total = 4 + static_cast<std::size_t>(bytes);
    std::uint32_t header = bytes;
    std::byte* block;
    if (total > kLargeBlock) {
      auto own = std::make_unique<std::byte[]>(total);
      block = own.get();
      m_ownBlocks.emplace(block, std::move(own));
      header |= kOwnBlockBit;
    } else {
      block = Cut(total);
    }
    std::memcpy(block, &header, 4);
    m_nBlockBytes += total;
    return block;
  }
  void FreeBlock(std::byte* block) {
    std::uint32_t header;
    std::memcpy(&header, block, 4);
    if (header & kOwnBlockBit) m_ownBlocks.erase(block);
    else m_nWaste += 4 + header;
  }
  static std::uint32_t BlockBytes(const std::byte* block) {
    std::uint32_t header;
    std::memcpy(&header, block, 4);
    return header & ~kOwnBlockBit;
  }

  // Bytes held: chunks and own blocks.
  std::size_t BytesHeld() const {
    std::size_t n = m_nChunkBytes;
    for (const auto& [p, b] : m_ownBlocks) n += 4 + BlockBytes(p);
    return n;
  }
  std::size_t Waste() const { return m_nWaste; }
  // Bytes of text and binary blocks handed out (freed small blocks included).
  std::size_t BlockBytesAllocated() const { return m_nBlockBytes; }

 private:
  std::byte* Cut(std::size_t size) {
    size = (size + 3) & ~std::size_t(3);
    if (size > kChunkSize / 2) {  // a very wide row: a chunk of its own
      m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
      m_nChunkBytes += size;
      return m_chunks.back().get();
    }
    if (size > m_nLeft) {
      m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkSize));
      m_nChunkBytes += kChunkSize;
      m_pNext = m_chunks.back().get();
      m_nLeft = kChunkSize;
    }
    std::byte* p = m_pNext;
    m_pNext += size;
    m_nLeft -= size;
    return p;
  }

  std::vector<std::unique_ptr<std::byte[]>> m_chunks;
  std::byte* m_pNext = nullptr;
  std::size_t m_nLeft = 0;
  std::byte* m_pFreeRows = nullptr;
  std::unordered_map<const std::byte*, std::unique_ptr<std::byte[]>> m_ownBlocks;
  std::size_t m_nWaste = 0;
  std::size_t m_nChunkBytes = 0;
  std::size_t m_nBlockBytes = 0;
};

}  // namespace morvane
