// SQL text from outside through the parser: never a crash or a stall; every token the
// plug-in sees lies inside the text and after the one before; every recorded object's scope
// lies inside the text; and a pass resumed from a snapshot taken anywhere makes exactly the
// calls that the full pass made from there on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/sql/SQLParser.h"

namespace {

using namespace morvane;

struct TChecker : CSQLParser::CPlugIns {
  std::size_t last = 0;
  std::size_t tokens = 0;
  std::size_t snapshotAt = 0;  // request a snapshot after this many tokens (0: none)
  std::vector<std::string> calls;
  CSQLParser::TSnapshot snapshot;
  std::size_t callsAtSnapshot = 0;

  void Add(CSQLParser& p, const char* what, std::int64_t value = 0) {
    calls.push_back(std::string(what) + " " + std::to_string(value) + " " + std::to_string(p.Token().nStart) + " " +
                    std::to_string(p.Context()) + " " + std::to_string(p.Level()) + " " +
                    std::to_string(p.StatementCount()));
  }
  void OnBegin(CSQLParser& p) override { Add(p, "begin"); }
  void OnEnd(CSQLParser& p) override { Add(p, "end"); }
  void OnComment(CSQLParser& p) override { Add(p, "comment"); }
  void OnToken(CSQLParser& p) override {
    const auto& t = p.Token();
    if (t.nStart > t.nEnd || t.nEnd > p.Text().size() || t.nStart < last) std::abort();
    last = t.nStart;
    (void)p.NextWord();
    (void)p.LookAhead();
    (void)p.EchoText();
    Add(p, "token", static_cast<std::int64_t>(t.nEnd));
    if (snapshotAt && ++tokens == snapshotAt) p.RequestSnapshot();
  }
  void OnField(CSQLParser& p, const CSQLParser::TParsedField& f) override {
    Add(p, "field", static_cast<std::int64_t>(f.strAlias.size()));
  }
  void OnStatementEnd(CSQLParser& p, bool&) override { Add(p, "statement"); }
  void OnFieldList(CSQLParser& p, const CSQLParser::TParsedFieldList& l, bool flag) override {
    Add(p, flag ? "object list" : "list", static_cast<std::int64_t>(l.fields.size()));
  }
  void OnObjectReference(CSQLParser& p, CSQLParser::TParsedObject& o) override {
    Add(p, "object", o.m_nDeclaredPos);
    (void)p.DescribeObject(o, true);
  }
  void OnProcedureCall(CSQLParser& p, StringView, int a, int b) override {
    Add(p, "call", a * 1000 + b);
    if (b > a) std::abort();
  }
  void OnScopeClose(CSQLParser& p, const std::vector<CSQLParser::TParsedFieldList>& l, bool) override {
    Add(p, "scope", static_cast<std::int64_t>(l.size()));
  }
  void OnSnapshot(CSQLParser&, const CSQLParser::TSnapshot& s) override {
    snapshot = s;
    callsAtSnapshot = calls.size();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const char16_t* const kTerminators[] = {u";", u"@", u"GO", u"/"};
  TScriptDelimiters d;
  d.strTerminator = kTerminators[data[0] & 3];
  const bool fragment = (data[0] & 4) != 0;
  String text;
  for (std::size_t i = 2; i < size; ++i) text.push_back(static_cast<char16_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]));
  CSQLParser parser(d);
  TChecker checker;
  checker.snapshotAt = data[1];
  parser.Parse(text, checker, 5, fragment);
  if (parser.Objects().size() > static_cast<std::size_t>(CSQLParser::kMaxObjects)) std::abort();
  for (const auto& o : parser.Objects()) {
    if (o->m_nScopePos[0].nEnd > static_cast<std::int64_t>(text.size())) std::abort();
    if (o->m_nScopePos[1].nEnd > o->m_nScopePos[0].nEnd) std::abort();
    (void)parser.DescribeObject(*o, true);
  }
  (void)parser.DumpObjects();
  (void)parser.DumpFieldLists();

  if (!checker.snapshot.Empty()) {
    if (!checker.snapshot.IsValidFor(text, 5)) std::abort();
    CSQLParser again(d);
    TChecker resumed;
    if (!again.Resume(text, checker.snapshot, resumed, 5)) std::abort();
    // After its own "begin", the resumed pass repeats the full pass's calls.
    if (resumed.calls.size() != checker.calls.size() - checker.callsAtSnapshot + 1) std::abort();
    for (std::size_t i = 1; i < resumed.calls.size(); ++i)
      if (resumed.calls[i] != checker.calls[checker.callsAtSnapshot + i - 1]) std::abort();
    if (again.DumpObjects() != parser.DumpObjects()) std::abort();
    if (again.Resume(text, checker.snapshot, resumed, 6)) std::abort();  // another mode never resumes
  }
  return 0;
}
