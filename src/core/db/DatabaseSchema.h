// A schema of the model, and the data-type service for everything in it: reading and writing
// type spellings, resolving distinct types, type compatibility and expression typing.
#pragma once

#include <vector>

#include "core/db/DatabaseObject.h"
#include "core/sql/TokenScanner.h"

namespace morvane {

class CDatabaseSchema : public IDatabaseObject {
 public:
  explicit CDatabaseSchema(IDatabaseObject* pParent) : IDatabaseObject(kind::kSchema, pParent) {}

  StringView GetKindName() const override;
  std::uint64_t GetPrivilegeMask() const override { return 0x3801; }
  int GetDependencyImpact(std::uint32_t) const override { return 2; }
  // CREATE SCHEMA (only when schemas are loaded), with errors tolerated around it.
  void WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t options) override;

  // Reads one type spelling at the reader's position into `column` (type code, length, scale,
  // whether a precision was given). True when a type was recognised and its length list was
  // well formed; the reader then stands after the type.
  virtual bool ParseType(CDatabaseColumn& column, CTokenScanner& reader) const = 0;
  // The same over a whole text, which must hold nothing but the type.
  bool ParseType(CDatabaseColumn& column, StringView text) const;
  // The type text of a column: type word, length list, " NOT NULL", attributes.
  virtual String FormatType(const CDatabaseColumn& column) const = 0;
  // The type of a parameter as it appears in a signature (no FOR BIT DATA, nullability or
  // attributes: they do not tell overloads apart).
  virtual String FormatParameterType(const CDatabaseColumn& parameter) const = 0;
  // "(" + the parameter types joined by ", " + ")".
  String FormatSignature(const std::vector<CDatabaseColumn>& parameters) const;
  // Copies `type` into `out`, replacing a distinct type by its source type, repeatedly.
  virtual void ResolveType(CDatabaseColumn& out, const CDatabaseColumn& type) const = 0;
  // ResolveType, then the precision and scale the type holds.
  virtual void ResolveTypePrecision(CDatabaseColumn& out, const CDatabaseColumn& type) const = 0;
  // Whether a value of type `source` can be copied into, or compared with, type `target`.
  virtual bool TypesCompatible(const CDatabaseColumn& target, const CDatabaseColumn& source) const = 0;
  // The result type of the scalar expression at the reader's position; false when unknown
  // (the type code is then the not-recognised code).
  virtual bool InferExpressionType(CTokenScanner& reader, CDatabaseColumn& out) const = 0;
  // Reads "[schema.]name ( parameters )" of a CREATE FUNCTION or PROCEDURE after its kind
  // word: fills the routine's parameters and names it with its signature ("F(INTEGER)");
  // the schema part, if any, goes to `pSchema`.
  virtual bool ParseRoutineHeader(CTokenScanner& reader, CDatabaseEntity& routine, String* pSchema = nullptr) const = 0;
  // Reads "( [IN|OUT|INOUT] [name] type, ... )" into `parameters`.
  virtual bool ParseArgumentList(CTokenScanner& reader, std::vector<CDatabaseColumn>& parameters) const = 0;

  // Words for kinds of names in code-assistant texts.
  enum class ENameKind {
    Label, Column, Argument, Parameter, ReturnValue, Variable, LoopVariable, Attribute, ResultSetLocator, Expression
  };
  static StringView DescribeNameKind(ENameKind kind);

 private:
  friend class CDatabaseBase;
  // The constraints of the schema's entities sorted by name, rebuilt when the tree changed.
  mutable std::vector<IDatabaseObject*> m_constraintIndex;
  mutable std::uint64_t m_nIndexGeneration = ~std::uint64_t(0);
};

}  // namespace morvane
