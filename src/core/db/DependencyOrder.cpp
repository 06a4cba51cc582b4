/*
 * Orders database model objects so that each one comes after what it depends on. Collect walks the
 * object tree depth first and gives each object of the requested kinds a position. Order then
 * builds dependency edges from ownership, references and glued constraints, and merges cycles into
 * strongly connected components. It sorts those components topologically and renumbers the
 * objects, the index and the edge tables by the result. Of runs both steps; IndexOf, References
 * and Dependents read the renumbered tables, which stay empty until Order has run, and CycleText
 * lists the cycles found.
 */
#include "core/db/DependencyOrder.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace morvane {

namespace {

// Marks an unset owner, an unvisited node in Tarjan's pass and a component not yet assigned.
constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

// Compressed rows: row i is values[start[i] .. start[i + 1]).
void BuildRows(std::size_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges,
               std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& values) {
  // Counts go one slot ahead so the prefix sum turns them into row starts; e.g. n = 3 with edges
  // (0,2),(2,1),(0,1) gives counts [0,2,0,1], starts [0,2,2,3], row 0 = {2,1} and row 2 = {1}.
  start.assign(n + 1, 0);
  for (const auto& e : edges) ++start[e.first + 1];
  for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  values.resize(edges.size());
  // Each row is filled in the order its edges arrive, so callers sort the edges first when a row
  // must be ascending.
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (const auto& e : edges) values[fill[e.first]++] = e.second;
}

}  // namespace

void CDependencyOrder::Collect(const IDatabaseObject& root, std::uint32_t kindMask) {
  std::vector<const IDatabaseObject*> buffer;
  Collect(root, kindMask, buffer);
}

void CDependencyOrder::Collect(const IDatabaseObject& object, std::uint32_t kindMask,
                               std::vector<const IDatabaseObject*>& buffer) {
  // An object reached twice keeps its first position; since an object is numbered before its
  // children, an owner always has a smaller position than anything it owns, which the block pass
  // in Order relies on.
  if (object.IsKind(kindMask) && !m_index.contains(&object)) {
    m_index.emplace(&object, static_cast<std::uint32_t>(m_objects.size()));
    m_objects.push_back(const_cast<IDatabaseObject*>(&object));
  }
  if (object.GetChildCount() == 0) return;
  // Children are sorted by name; a stable sort by kind groups them and keeps the names' order.
  const std::size_t base = buffer.size();
  for (const auto& child : object.GetChildren()) buffer.push_back(child.get());
  std::stable_sort(buffer.begin() + static_cast<std::ptrdiff_t>(base), buffer.end(),
                   [](const IDatabaseObject* a, const IDatabaseObject* b) { return a->m_nKind < b->m_nKind; });
  const std::size_t end = buffer.size();
  for (std::size_t i = base; i < end; ++i) Collect(*buffer[i], kindMask, buffer);
  buffer.resize(base);
}

CDependencyOrder CDependencyOrder::Of(const IDatabaseObject& root, std::uint32_t kindMask) {
  CDependencyOrder order;
  order.Collect(root, kindMask);
  order.Order();
  return order;
}

std::size_t CDependencyOrder::IndexOf(const IDatabaseObject* object) const {
  const auto it = m_index.find(object);
  return it == m_index.end() ? npos : it->second;
}

std::span<const std::uint32_t> CDependencyOrder::References(std::size_t i) const {
  // Before Order the start tables are empty, so every index gives an empty span.
  if (i + 1 >= m_refStart.size()) return {};
  return {m_refs.data() + m_refStart[i], m_refs.data() + m_refStart[i + 1]};
}

std::span<const std::uint32_t> CDependencyOrder::Dependents(std::size_t i) const {
  if (i + 1 >= m_depStart.size()) return {};
  return {m_deps.data() + m_depStart[i], m_deps.data() + m_depStart[i + 1]};
}

void CDependencyOrder::Order() {
  const std::size_t n = m_objects.size();
  m_cycles.clear();

  // 1. Edges "i depends on j" over collected positions, and the constraints glued after a
  //    sibling constraint they name.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> glue;  // (leader, follower)
  std::vector<IDatabaseObject*> found;
  std::vector<std::uint32_t> targets;
  std::vector<std::uint32_t> owner(n, kNone);  // the nearest collected ancestor
  for (std::uint32_t i = 0; i < n; ++i) {
    const IDatabaseObject* object = m_objects[i];
    targets.clear();
    // Each object depends on its nearest collected ancestor, so an owner is placed before its
    // parts even when the levels between them were not collected.
    for (const IDatabaseObject* up = object->GetParent(); up; up = up->GetParent())
      if (const std::size_t at = IndexOf(up); at != npos) {
        owner[i] = static_cast<std::uint32_t>(at);
        targets.push_back(owner[i]);
        break;
      }
    found.clear();
    object->CollectReferences(found);
    for (const IDatabaseObject* ref : found)
      if (const std::size_t at = IndexOf(ref); at != npos) targets.push_back(static_cast<std::uint32_t>(at));
    if (object->IsKind(kind::kConstraints)) {
      const auto* constraint = static_cast<const CDatabaseConstraint*>(object);
      // A constraint whose m_strRelated names a sibling constraint depends on that sibling and is
      // also recorded as glued to it.
      if (!constraint->m_strRelated.empty() && object->GetParent()) {
        const IDatabaseObject* leader = object->GetParent()->FindChild(constraint->m_strRelated);
        if (leader && leader != object && leader->IsKind(kind::kConstraints))
          if (const std::size_t at = IndexOf(leader); at != npos) {
            targets.push_back(static_cast<std::uint32_t>(at));
            glue.emplace_back(static_cast<std::uint32_t>(at), i);
          }
      }
    }
    // At most one edge per pair is kept, and self edges are dropped because an object never waits
    // on itself.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (std::uint32_t t : targets)
      if (t != i) edges.emplace_back(i, t);
  }
  std::vector<std::uint32_t> refStart, refs, depStart, deps;
  // Rows of refs list what each object depends on, in ascending order; after the swap, rows of
  // deps list the objects that depend on it.
  BuildRows(n, edges, refStart, refs);
  for (auto& e : edges) std::swap(e.first, e.second);
  BuildRows(n, edges, depStart, deps);
  std::vector<std::uint32_t> glueStart, glued;
  std::sort(glue.begin(), glue.end());
  BuildRows(n, glue, glueStart, glued);

  // 2. Strongly connected components (Tarjan, without recursion: chains can be long).
  std::vector<std::uint32_t> component(n, kNone), low(n), number(n, kNone);
  std::vector<std::uint32_t> stack;
  std::vector<bool> onStack(n, false);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> call;  // (node, next edge)
  std::uint32_t counter = 0, components = 0;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (number[root] != kNone) continue;
    // Each frame keeps the next edge to resume from; the structured binding on call.back() is used
    // only before a push can move it.
    call.emplace_back(root, refStart[root]);
    number[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = true;
    while (!call.empty()) {
      auto& [v, edge] = call.back();
      if (edge < refStart[v + 1]) {
        const std::uint32_t w = refs[edge++];
        if (number[w] == kNone) {
          number[w] = low[w] = counter++;
          stack.push_back(w);
          onStack[w] = true;
          call.emplace_back(w, refStart[w]);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], number[w]);
        }
        continue;
      }
      const std::uint32_t done = v;
      call.pop_back();
      // A finished node hands its low link to its caller, as the return of a recursive call would.
      if (!call.empty()) low[call.back().first] = std::min(low[call.back().first], low[done]);
      // The node roots a component, so the stack is popped down to it; e.g. with 0→1, 1→0 and 1→2,
      // node 2 finishes first as component 0, then 1 and 0 together form component 1.
      if (low[done] == number[done]) {
        std::uint32_t w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = false;
          component[w] = components;
        } while (w != done);
        ++components;
      }
    }
  }

  // 3. Members of each component in collected order; a component is known by its first member.
  std::vector<std::uint32_t> memberStart(components + 1, 0), members(n);
  // Because i rises, the members of each component are stored in ascending position, and the first
  // is the smallest.
  for (std::uint32_t i = 0; i < n; ++i) ++memberStart[component[i] + 1];
  for (std::uint32_t c = 0; c < components; ++c) memberStart[c + 1] += memberStart[c];
  {
    std::vector<std::uint32_t> fill(memberStart.begin(), memberStart.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i) members[fill[component[i]]++] = i;
  }
  // Each edge between two components is one unit of the dependent component's wait.
  std::vector<std::uint32_t> waiting(components, 0);
  // Edges inside a component never count, so a whole cycle becomes ready at once.
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t e = refStart[i]; e < refStart[i + 1]; ++e)
      if (component[refs[e]] != component[i]) ++waiting[component[i]];

  // 4. Kahn's algorithm over the components. An object and what it owns below the schema (a
  //    table with its keys, indexes, checks and privileges) form a block: what becomes ready
  //    of the block last placed comes first, so a table's parts stay with it; otherwise the
  //    smallest first member comes next. A constraint glued to the sibling it names follows it
  //    directly.
  std::vector<std::uint32_t> block(n);
  // block[owner] is already set because the owner precedes i. A table's indexes and privileges
  // share its block, while objects directly under a schema or the database start their own.
  for (std::uint32_t i = 0; i < n; ++i)
    block[i] = owner[i] != kNone && !m_objects[owner[i]]->IsKind(kind::kSchema | kind::kDatabase) ? block[owner[i]] : i;
  using TMinHeap = std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>>;
  TMinHeap ready, blockReady;  // first members of the components that wait for nothing
  for (std::uint32_t c = 0; c < components; ++c)
    if (waiting[c] == 0) ready.push(members[memberStart[c]]);
  std::vector<bool> placed(components, false);
  std::vector<std::uint32_t> sequence;  // collected positions in their new order
  sequence.reserve(n);
  std::vector<std::uint32_t> glueNext;
  std::uint32_t currentBlock = kNone;
  for (;;) {
    std::uint32_t c;
    // Glued followers win over the current block, which wins over the rest.
    if (!glueNext.empty()) {
      c = glueNext.back();
      glueNext.pop_back();
    } else if (!blockReady.empty()) {
      c = component[blockReady.top()];
      blockReady.pop();
    } else if (!ready.empty()) {
      c = component[ready.top()];
      ready.pop();
    } else {
      break;
    }
    // A component can be queued both in glueNext and in a heap, so the second pick is skipped.
    if (placed[c]) continue;
    placed[c] = true;
    currentBlock = block[members[memberStart[c]]];
    const std::size_t from = sequence.size();
    for (std::uint32_t m = memberStart[c]; m < memberStart[c + 1]; ++m) sequence.push_back(members[m]);
    // Only components with more than one member are reported as cycles.
    if (memberStart[c + 1] - memberStart[c] > 1) {
      std::vector<IDatabaseObject*>& cycle = m_cycles.emplace_back();
      for (std::uint32_t m = memberStart[c]; m < memberStart[c + 1]; ++m) cycle.push_back(m_objects[members[m]]);
    }
    for (std::size_t s = from; s < sequence.size(); ++s) {
      const std::uint32_t i = sequence[s];
      for (std::uint32_t e = depStart[i]; e < depStart[i + 1]; ++e) {
        const std::uint32_t d = component[deps[e]];
        // A dependent in the block just placed goes to blockReady, so it is taken before anything
        // in ready.
        if (d == c || --waiting[d] != 0) continue;
        const std::uint32_t first = members[memberStart[d]];
        (block[first] == currentBlock ? blockReady : ready).push(first);
      }
    }
    // Glued followers last in, first out: push the later ones first.
    for (std::size_t s = sequence.size(); s-- > from;) {
      const std::uint32_t i = sequence[s];
      for (std::uint32_t e = glueStart[i + 1]; e-- > glueStart[i];)
        if (const std::uint32_t f = component[glued[e]]; !placed[f] && waiting[f] == 0) glueNext.push_back(f);
    }
  }

  // 5. Renumber everything by the new order.
  std::vector<std::uint32_t> position(n);
  // The components form no cycle, so every one gets placed and sequence holds all n positions.
  for (std::uint32_t p = 0; p < n; ++p) position[sequence[p]] = p;
  std::vector<IDatabaseObject*> objects(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    objects[position[i]] = m_objects[i];
    m_index[m_objects[i]] = position[i];
  }
  m_objects = std::move(objects);
  // The edges are still (referenced, dependent) from the earlier swap; this line maps them to new
  // positions, and sorting gives ascending rows.
  for (auto& e : edges) e = {position[e.second], position[e.first]};  // back to (dependent, referenced)
  std::sort(edges.begin(), edges.end());
  BuildRows(n, edges, m_refStart, m_refs);
  for (auto& e : edges) std::swap(e.first, e.second);
  std::sort(edges.begin(), edges.end());
  BuildRows(n, edges, m_depStart, m_deps);
}

String CDependencyOrder::CycleText() const {
  String text;
  for (const auto& cycle : m_cycles) {
    // One line per cycle, with its members in order, comma-separated and always fully qualified.
    for (std::size_t i = 0; i < cycle.size(); ++i) {
      if (i) text.append(u", ");
      text.append(cycle[i]->GetQualifiedName(IDatabaseObject::kQualifyAlways));
    }
    text.push_back(u'\n');
  }
  return text;
}

}  // namespace morvane
