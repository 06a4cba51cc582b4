// DDL scripts from outside applied to a model: never a crash, counts that add up, and a
// failure always names the failing statement inside the text with one of the listed reasons.
// The model is kept across inputs' statements, so later statements meet earlier objects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/base/Text.h"
#include "core/db/DB2Database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size == 0) return 0;
  // The first byte picks the masks: with or without privileges and comments, on the server.
  const std::uint8_t mode = data[0];
  std::uint32_t load = 0x7FFFE, detail = 0x7FFBE;
  if (mode & 1) detail |= kind::kPrivilege;
  if (mode & 2) load &= ~kind::kComment;
  if (mode & 4) load |= CDatabaseBase::kAppliedOnServer;
  const String text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  auto db = std::make_unique<CDB2Database>();
  db->m_strCurrentUser.assign(u"FUZZ");
  // Objects for statements to meet.
  db->ApplyScript(u"CREATE TABLE APP.T (A INT NOT NULL, B VARCHAR(10));\n"
                  u"ALTER TABLE APP.T ADD PRIMARY KEY (A);\n"
                  u"CREATE INDEX APP.IX ON APP.T (B);\n",
                  load, detail);
  const auto r = db->ApplyScript(text, load, detail);
  if (r.nApplied + r.nPassed + (r.bOk ? 0 : 1) != r.nStatements) std::abort();
  if (!r.bOk) {
    if (r.nErrorStart >= r.nErrorEnd || r.nErrorEnd > text.size()) std::abort();
    if (!r.strMessage.starts_with(u"Failed to apply schema changes internally.\n\n")) std::abort();
    if (r.strReason.empty()) std::abort();
  }
  return 0;
}
