// A small DB2 model built in memory for the model's tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "core/base/Options.h"
#include "core/db/DB2Database.h"

namespace morvane::test {

// References of views given by the test instead of the SQL resolver.
class CFixedReferenceResolver : public IReferenceResolver {
 public:
  // Maps each object to the objects it references, in the order given.
  std::map<const IDatabaseObject*, std::vector<IDatabaseObject*>> m_refs;
  // Appends the mapped references to `list` and returns how many were added. An object missing
  // from the map references nothing and returns 0.
  int CollectReferences(const IDatabaseObject& object, std::vector<IDatabaseObject*>& list) override {
    const auto it = m_refs.find(&object);
    if (it == m_refs.end()) return 0;
    list.insert(list.end(), it->second.begin(), it->second.end());
    return static_cast<int>(it->second.size());
  }
  // Never resolves view columns. It always returns false.
  bool ResolveViewColumns(CDatabaseEntity&, std::vector<CDatabaseColumn>&) override { return false; }
};

class ModelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with default options and a new empty database whose current user is BOB.
    COptions::Reset();
    m_db = std::make_unique<CDB2Database>();
    m_db->m_strCurrentUser = u"BOB";
  }
  // Resets again, so options a test published do not carry over to the next test.
  void TearDown() override { COptions::Reset(); }

  CDB2DatabaseSchema* Schema(StringView name) {
    return static_cast<CDB2DatabaseSchema*>(m_db->AddObject(kind::kSchema, m_db.get(), name));
  }
  CDB2DatabaseEntity* Entity(std::uint32_t kindFlag, IDatabaseObject* parent, StringView name,
                             StringView definition = {}) {
    // AddObject may return null. Entity and Constraint then return null without setting a
    // definition, but Schema casts the result unchecked.
    auto* e = static_cast<CDB2DatabaseEntity*>(m_db->AddObject(kindFlag, parent, name));
    if (e) e->m_strDefinition.assign(definition);
    return e;
  }
  CDB2DatabaseConstraint* Constraint(std::uint32_t kindFlag, IDatabaseObject* parent, StringView name,
                                     StringView definition = {}) {
    auto* c = static_cast<CDB2DatabaseConstraint*>(m_db->AddObject(kindFlag, parent, name));
    if (c) c->m_strDefinition.assign(definition);
    return c;
  }
  // Builds a detached column with only its name, type, length and scale set.
  static CDatabaseColumn Column(StringView name, std::int16_t type, std::uint32_t length = 0, std::int16_t scale = 0) {
    CDatabaseColumn c;
    c.m_strName.assign(name);
    c.m_nType = type;
    c.m_nLength = length;
    c.m_nScale = scale;
    return c;
  }
  // The names of `parent`'s children, in order, joined by blanks.
  static String ChildNames(const IDatabaseObject& parent) {
    String out;
    for (const auto& c : parent.GetChildren()) {
      if (!out.empty()) out += u' ';
      out += c->m_strName;
    }
    return out;
  }

  std::unique_ptr<CDB2Database> m_db;
};

}  // namespace morvane::test
