// Objects of the model in dependency order: every object stands after the objects it refers to,
// so a script that creates them in this order (or drops them in the reverse order) never names
// an object that does not exist yet (or any more).
//
// Collecting walks the tree depth first; at each level the children are visited grouped by kind
// in ascending kind-flag order, by name within a kind. Each object depends on
//  - its owner (a constraint on its table, a table on its schema) when the owner is collected,
//  - what its CollectReferences names (foreign keys: the parent table and key; aliases: their
//    target; columns: their distinct types; views, triggers, routines: what the database's
//    reference resolver finds),
//  - for a constraint whose related name names another constraint of the same table (a key
//    that uses an existing index), that constraint; it is also placed right after it.
// References to objects that were not collected are ignored, and so is a reference of an
// object to itself.
//
// Ordering is a stable topological sort: of the objects whose dependencies are all placed, the
// one collected first comes next, so the collected order is kept wherever the dependencies
// allow and the result depends on nothing but the model. Two preferences come before that: a
// constraint glued to the sibling it names follows it directly, and what an object owns below
// the schema (a table's keys, indexes, checks and privileges) follows it as soon as its own
// dependencies allow, before objects of other tables. Objects that refer to each other in a
// cycle (found as strongly connected components) cannot be ordered: they keep their collected
// order as a block, and each cycle is reported. Time is O((V + E) log V).
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/db/DatabaseObject.h"

namespace morvane {

class CDependencyOrder {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Adds the objects of `kindMask` found at and below `root` (the root itself when its kind is
  // in the mask). Objects of other kinds are not collected, but their children are visited.
  // An object collected before is not added again.
  void Collect(const IDatabaseObject& root, std::uint32_t kindMask);
  // Gathers the references of the collected objects and puts them in dependency order.
  void Order();
  // Collect(root, kindMask) followed by Order().
  static CDependencyOrder Of(const IDatabaseObject& root, std::uint32_t kindMask);

  // The objects: in collected order before Order(), in dependency order after it.
  const std::vector<IDatabaseObject*>& Objects() const { return m_objects; }
  std::size_t Size() const { return m_objects.size(); }
  // Where `object` stands in Objects(); npos when it was not collected.
  std::size_t IndexOf(const IDatabaseObject* object) const;
  // After Order(): the positions of the objects that `Objects()[i]` depends on, and of the
  // objects that depend on it (owned objects included), ascending.
  std::span<const std::uint32_t> References(std::size_t i) const;
  std::span<const std::uint32_t> Dependents(std::size_t i) const;

  // After Order(): the groups of objects that refer to each other in a cycle, each in collected
  // order; the cycles in the order they stand in Objects().
  const std::vector<std::vector<IDatabaseObject*>>& Cycles() const { return m_cycles; }
  // One line per cycle: the members' qualified names joined by ", ", each line ending with
  // "\n". Empty when there is no cycle.
  String CycleText() const;

 private:
  void Collect(const IDatabaseObject& object, std::uint32_t kindMask, std::vector<const IDatabaseObject*>& buffer);

  std::vector<IDatabaseObject*> m_objects;
  std::unordered_map<const IDatabaseObject*, std::uint32_t> m_index;
  // Compressed adjacency over positions in m_objects: references and dependents.
  std::vector<std::uint32_t> m_refStart, m_refs, m_depStart, m_deps;
  std::vector<std::vector<IDatabaseObject*>> m_cycles;
};

}  // namespace morvane
