// A database of the model: the root of its object tree, its connection-side state and the
// lookups every part of the program uses to name objects.
#pragma once

#include <memory>
#include <vector>

#include "core/base/Format.h"
#include "core/db/DatabaseSchema.h"
#include "core/sql/IdentifierCase.h"
#include "core/sql/KeywordDictionary.h"

namespace morvane {

class COdbcColumn;

class CDatabaseBase : public IDatabaseObject {
 public:
  ~CDatabaseBase() override;

  StringView GetKindName() const override;
  std::uint64_t GetPrivilegeMask() const override { return 0x7FC; }
  int GetDependencyImpact(std::uint32_t) const override { return 2; }
  // The post-load pass: schemas without children go (except the current one), entities that
  // depend on an invalid object become invalid too, then every invalid mark is cleared.
  void Refresh() override;

  // Makes a new, unattached object of `kind` under `parent`: 0x40 a privilege, 0x3E a
  // constraint, 0xFF00 an entity (each kind set later by the caller), 0x20000 a schema, or a
  // single kind of those families. Nothing for any other value.
  virtual std::unique_ptr<IDatabaseObject> CreateObject(std::uint32_t kind, IDatabaseObject* parent) = 0;
  // Creates and attaches a schema, an entity or a constraint with its kind and name set; the
  // existing sibling is returned when the name is taken by the same kind, nothing otherwise.
  IDatabaseObject* AddObject(std::uint32_t kind, IDatabaseObject* parent, StringView name,
                             bool addCreatorGrant = false);

  // Empties the tree, the identifier dictionary and the connection-side state, and takes a
  // fresh options snapshot.
  virtual void Clear();

  // The DB2 keyword and function dictionary.
  const CKeywordDictionary& GetKeywords() const { return GetDb2Keywords(); }
  // The names of the model for the code assistant, filled by the post-load pass when
  // m_bCollectIdentifiers is set: schema names, object names (without their signatures) and
  // column names, in SQL form.
  const CKeywordDictionary& GetIdentifiers() const { return *m_pIdentifiers; }
  bool m_bCollectIdentifiers = false;

  // Lookup. Names are in SQL form; letters compare without case unless the options say so.
  CDatabaseSchema* FindSchema(StringView name) const;
  // A table-like or routine-like object, "[schema.]name"; a routine also by its bare name
  // when exactly one overload carries it. Nothing when the kind is not in `mask`.
  IDatabaseObject* FindObject(const CDatabaseSchema* defaultSchema, StringView name, std::uint32_t mask) const;
  // A constraint, "[schema.][table.]name"; "Primary Key" names a table's primary key.
  IDatabaseObject* FindConstraint(const CDatabaseSchema* defaultSchema, StringView name, std::uint32_t mask) const;

  // Rewrites SQL text with the formatter and this model's options: 1 unformat, 2 format, 4
  // comment the lines, 5 uncomment them, 6 toggle. False (text unchanged) for other types.
  bool TransformSQL(String& text, int type) const;

  // The SQL literal of a value (a result-set cell).
  virtual String WriteLiteral(const COdbcColumn& value) const = 0;

  // Whether `grantee` (a privilege name such as "USER BOB") holds DBADM on the database.
  bool IsDbaGrantee(StringView grantee) const;
  // Appends the names of every grantee holding DBADM; returns how many.
  int CollectDbaGrantees(std::vector<String>& list) const;

  // --- Script writing: statements and comments with the script conventions ---

  // The conventions of the Script options: the statement delimiter (standing on its own line
  // when it is longer than one character or begins with "/"), the single-line comment marker
  // and the block comment markers (the end marker is the start marker reversed).
  struct TScriptConventions {
    String strDelimiter;
    String strLineComment;
    String strBlockStart;
    String strBlockEnd;
    bool bDelimiterOnOwnLine = false;
  };
  TScriptConventions GetScriptConventions() const;

  // Appends one statement, its delimiter and "\r\n"; nothing for an empty (blank) statement.
  // With case changing on (the formatter's keyword case is not 0), CREATE TABLE, ALTER TABLE,
  // CREATE INDEX and CREATE UNIQUE statements are re-cased by the identifier-case dictionary;
  // every statement's identifiers, up to an ECHO or PRINT, feed that dictionary first.
  void AppendStatement(String& script, StringView statement);
  template <typename A, typename... Args>
  void AppendStatement(String& script, StringView format, const A& a, const Args&... args) {
    AppendStatement(script, StringView(Format(format, a, args...)));
  }
  // A text with a line end becomes a block comment (start marker, the text without trailing
  // blanks, " " + end marker, each on its own line); any other text a single-line comment
  // (followed by the delimiter when that stands on the statement's line).
  void AppendComment(String& script, StringView text);
  template <typename A, typename... Args>
  void AppendComment(String& script, StringView format, const A& a, const Args&... args) {
    AppendComment(script, StringView(Format(format, a, args...)));
  }
  // Counts a warning and writes the comment "Warning: <text>".
  void AppendWarning(String& script, StringView text);
  template <typename A, typename... Args>
  void AppendWarning(String& script, StringView format, const A& a, const Args&... args) {
    AppendWarning(script, StringView(Format(format, a, args...)));
  }
  // The statement "ECHO <text>".
  void AppendEcho(String& script, StringView text);
  template <typename A, typename... Args>
  void AppendEcho(String& script, StringView format, const A& a, const Args&... args) {
    AppendEcho(script, StringView(Format(format, a, args...)));
  }
  // State 1: "UPDATE COMMAND OPTIONS USING s ON" when the option is off, and records it on;
  // state -2: "... s OFF" when it is on, and records it off. Other states do nothing.
  void SetStopOnError(String& script, int state);
  // "SET SCHEMA = s" and "SET PATH = SYSIBM, SYSFUN[, s]" for an object in a named schema.
  void AppendSchemaAndPath(String& script, const IDatabaseObject& object);
  // Opens the section of `object` after `previous`: a blank line unless the object is a
  // constraint or privilege of the previous object; SET SCHEMA/PATH when schemas are loaded and
  // the schema changes. `previous` becomes the object. Returns the number of characters added.
  std::size_t BeginObjectSection(String& script, const IDatabaseObject*& previous, const IDatabaseObject& object);
  // The identifiers recorded from the statements written (cleared by Clear()).
  CIdentifierCase& GetIdentifierCase() { return m_identifierCase; }
  const CIdentifierCase& GetIdentifierCase() const { return m_identifierCase; }
  CIdentifierCase m_identifierCase;
  // AppendStatement, with `bLearn` telling whether the statement's identifiers are recorded.
  void WriteStatement(String& script, StringView statement, bool bLearn);

  // --- Whole-database DDL in dependency order ---

  // The options word of the database's WriteDdl and of WriteObjectDdl. Its bits in kDdlKinds
  // are the kinds of objects to write, as kind flags: 0x2FF7E is constraints (0x3E),
  // privileges (0x40), entities (0xFF00) and schemas (0x20000); tablespaces (0x80) only when
  // asked for. The bits above the kinds are flags:
  static constexpr std::uint32_t kDdlKinds = 0x0002FFFE;
  // kDdlCreateOnly (0x80000000): the create part writes create statements only, none of the
  // drops that otherwise make it re-runnable. View Schema passes 0x8002FF7E.
  static constexpr std::uint32_t kDdlCreateOnly = 0x80000000;

  // The DDL of every object of the kinds in `options`, in dependency order (CDependencyOrder),
  // each after BeginObjectSection.
  //  - bDrop: the drop part, every object's drop in reverse order.
  //  - bCreate: the create part, every object's create in order. Unless bDrop was given or
  //    kDdlCreateOnly is set, each create is preceded by the object's drop, except for an
  //    object that belongs to the entity written just before it (the keys, indexes and
  //    privileges of a table just created). Schemas are treated as loaded meanwhile, so that
  //    each object stands in its schema's section. With privileges loaded, every schema without
  //    a privilege of PUBLIC gets an empty one for the duration, so that the implicit CREATEIN
  //    of PUBLIC is revoked; PUBLIC's privileges on schemas are written as differences against
  //    that implicit grant (WriteSchemaPrivilegeChanges).
  // Objects that reference each other in a cycle keep their collected order; GetDdlCycles()
  // names them afterwards.
  void WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t options) override;
  // The same for `root` (an object of this database, or the database) and the objects of the
  // kinds in `options` below it: a table with its keys, indexes, constraints and privileges; a
  // schema with everything in it.
  void WriteObjectDdl(String& script, const IDatabaseObject& root, bool bDrop, bool bCreate, std::uint32_t options);
  // The cycles met by the last WriteDdl or WriteObjectDdl: one line per cycle, the members'
  // qualified names joined by ", "; empty when there was none.
  const String& GetDdlCycles() const { return m_strDdlCycles; }
  // PUBLIC's privilege on a schema, written as what differs from the CREATEIN that PUBLIC holds
  // on a schema created implicitly: REVOKE CREATEIN when PUBLIC lacks it, GRANT of the rest.
  // Nothing when it is just that grant. Errors of these statements do not stop the script.
  void WriteSchemaPrivilegeChanges(String& script, CDatabasePrivilege& privilege);

 private:
  String m_strDdlCycles;

 public:

  // --- Applying DDL scripts to the model ---

  // The options this model reads (quote character, case-sensitive names, load masks).
  const TOptions& Options() const { return *m_pOptions; }
  void SetOptions(std::shared_ptr<const TOptions> options);

  // The resolver for references that need the SQL parser (none: only what fields say).
  void SetReferenceResolver(IReferenceResolver* resolver) { m_pResolver = resolver; }
  IReferenceResolver* GetReferenceResolver() const { return m_pResolver; }

  String m_strCurrentUser;
  bool m_bDbaUser = false;  // the current user holds DBADM
  CDatabaseSchema* m_pCurrentSchema = nullptr;
  std::uint32_t m_nLoadMask = 0;    // objects loaded by the last load
  std::uint32_t m_nDetailMask = 0;  // details loaded by the last load
  int m_nWarnings = 0;
  std::uint32_t m_nCommandOptions = 1;  // bit 0: the command-line processor stops on errors (initially on)
  std::uint32_t m_nLoadStamp = 0;

  // Bumped by every change of the tree (cached indexes compare it).
  std::uint64_t Generation() const { return m_nGeneration; }
  void Touch() { ++m_nGeneration; }

 protected:
  CDatabaseBase();

 private:
  IDatabaseObject* FindEntityIn(const CDatabaseSchema* schema, StringView name, std::uint32_t mask) const;
  IDatabaseObject* FindConstraintIn(const CDatabaseSchema* schema, StringView name, std::uint32_t mask) const;

  std::shared_ptr<const TOptions> m_pOptions;
  std::unique_ptr<CKeywordDictionary> m_pIdentifiers;
  IReferenceResolver* m_pResolver = nullptr;
  std::uint64_t m_nGeneration = 0;
};

}  // namespace morvane
