/*
 * Tests COptions as a published, immutable snapshot. Current hands out a shared pointer to the
 * active TOptions, Publish installs a new one, and Reset restores the defaults. A pointer taken
 * earlier keeps its old values, and readers on other threads never see half of one snapshot and
 * half of another. Each test resets first and last because the snapshot is shared by the whole
 * process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/base/Options.h"

namespace morvane {
namespace {

TEST(OptionsTest, SnapshotStaysUnchangedAfterPublish) {
  COptions::Reset();
  auto before = COptions::Current();
  EXPECT_EQ(before->strNullText, u"(null)");
  EXPECT_EQ(before->strTimestampPattern, u"yyyy-mm-dd-hh.mm.ss");
  EXPECT_EQ(before->cIdentifierQuote, u'"');

  TOptions changed = *before;
  changed.strNullText = u"<NULL>";
  changed.cDecimalSeparator = u',';
  COptions::Publish(changed);

  EXPECT_EQ(before->strNullText, u"(null)");  // a holder keeps its consistent view
  EXPECT_EQ(COptions::Current()->strNullText, u"<NULL>");
  EXPECT_EQ(COptions::Current()->cDecimalSeparator, u',');
  COptions::Reset();
  EXPECT_EQ(COptions::Current()->strNullText, u"(null)");
}

TEST(OptionsTest, ReadersAndAPublisherOnOtherThreads) {
  COptions::Reset();
  std::atomic<bool> stop{false};
  std::atomic<int> inconsistent{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        auto s = COptions::Current();
        // Published snapshots always pair these two values.
        if ((s->strNullText == u"(null)") != (s->nTabSize == 4)) ++inconsistent;
      }
    });
  }
  // The 2000 publications alternate between the defaults and a snapshot that changes both fields
  // together, so a reader seeing only one changed counts as inconsistent.
  for (int i = 0; i < 2000; ++i) {
    TOptions o;
    if (i % 2) {
      o.strNullText = u"-";
      o.nTabSize = 8;
    }
    COptions::Publish(o);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(inconsistent.load(), 0);
  COptions::Reset();
}

}  // namespace
}  // namespace morvane
