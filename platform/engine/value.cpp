/*
 * Builds, edits, compares and prints trees of JSON values, and reads them from text by two routes.
 * Parse first lets simdjson read the text and converts its tree with FromSimd; if either step
 * fails, ParseByReference starts again from the text, feeding nlohmann's parse events to
 * ValueBuilder, and supplies the error message. Both routes limit nesting to kMaxDepth and pass
 * each object through MergeRepeatedKeys, so members keep file order with one entry per key. Dump
 * goes the other way, copying the tree into nlohmann's ordered JSON.
 */
#include "platform/engine/value.h"

#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

namespace engine {

Value Value::Array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}

// Takes the members as they are, repeated keys included; the readers merge those beforehand or
// when the object closes.
Value Value::Object(std::vector<std::pair<std::string, Value>> members) {
  Value v;
  v.kind_ = Kind::Object;
  v.members_ = std::move(members);
  return v;
}

// A linear scan where the first match wins; null means the key is absent. The pointer leads into
// the member list, so a later Set that adds a key may leave it dangling.
const Value* Value::Find(std::string_view key) const {
  for (auto& [k, v] : members_)
    if (k == key) return &v;
  return nullptr;
}

void Value::Set(std::string key, Value v) {
  // Anything but an object is discarded and replaced by an empty object first, so setting a key on
  // an array loses its items.
  if (kind_ != Kind::Object) *this = Object();
  for (auto& [k, old] : members_)
    if (k == key) {
      // A known key keeps its place: setting a to 3 in {"a":1,"b":2} gives {"a":3,"b":2}.
      old = std::move(v);
      return;
    }
  members_.emplace_back(std::move(key), std::move(v));
}

namespace {

nlohmann::ordered_json ToJson(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.asBool();
    case Value::Kind::Int: return v.asInt();
    case Value::Kind::Float: return v.asDouble();
    case Value::Kind::String: return v.asString();
    case Value::Kind::Array: {
      auto a = nlohmann::ordered_json::array();
      for (auto& i : v.items()) a.push_back(ToJson(i));
      return a;
    }
    case Value::Kind::Object: {
      auto o = nlohmann::ordered_json::object();
      // Assigning by key means that a name held twice is written once, with its last value.
      for (auto& [k, m] : v.members()) o[k] = ToJson(m);
      return o;
    }
  }
  return nullptr;
}

// A key given twice keeps its first place and takes the last value, as nlohmann's own tree
// reads it.
void MergeRepeatedKeys(std::vector<std::pair<std::string, Value>>& m) {
  if (m.size() < 2) return;
  bool repeated = false;
  // Small objects are compared pair by pair, at most 120 comparisons for 16 members, which saves
  // allocating a set.
  if (m.size() <= 16) {
    for (size_t i = 1; i < m.size() && !repeated; ++i)
      for (size_t j = 0; j < i && !repeated; ++j) repeated = m[i].first == m[j].first;
  } else {
    // The views point at the keys inside m, which holds because m is not changed during this scan.
    std::unordered_set<std::string_view> seen;
    for (auto& kv : m)
      if (!seen.insert(kv.first).second) repeated = true;
  }
  if (!repeated) return;
  std::vector<std::pair<std::string, Value>> merged;
  std::unordered_map<std::string, size_t> at;
  for (auto& kv : m) {
    // The map copies the key, so moving kv out afterwards does not disturb it. For a:1, b:2, a:3
    // it holds a at 0 and b at 1; the third entry finds 0 and overwrites, giving a:3, b:2.
    auto [it, fresh] = at.try_emplace(kv.first, merged.size());
    if (fresh)
      merged.push_back(std::move(kv));
    else
      merged[it->second].second = std::move(kv.second);
  }
  m = std::move(merged);
}

// The fast reader: simdjson's tree, converted. It refuses more than the reference reader does
// (integers beyond 64 bits, numbers out of range), so anything it refuses goes to the reference
// reader, which decides and says why; what it accepts reads the same. false: not read here.
bool FromSimd(simdjson::dom::element e, int depth, Value& out) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::ARRAY: {
      // depth counts the containers around this one, the root being at 0. With a limit of 3,
      // depths 0 to 2 pass and a fourth level is refused, the same bound as ValueBuilder's Open.
      if (depth >= Value::kMaxDepth) return false;
      simdjson::dom::array a = e.get_array().value_unsafe();
      std::vector<Value> items(a.size());
      size_t i = 0;
      for (simdjson::dom::element child : a)
        if (!FromSimd(child, depth + 1, items[i++])) return false;
      out = Value::Array(std::move(items));
      return true;
    }
    case element_type::OBJECT: {
      if (depth >= Value::kMaxDepth) return false;
      simdjson::dom::object o = e.get_object().value_unsafe();
      std::vector<std::pair<std::string, Value>> members;
      members.reserve(o.size());
      for (simdjson::dom::key_value_pair kv : o) {
        // The key is copied because simdjson's view points into the parser's buffers, which the
        // next parse reuses. m stays valid during the recursion, which adds only to lists of its
        // own.
        auto& m = members.emplace_back(std::string(kv.key), Value());
        if (!FromSimd(kv.value, depth + 1, m.second)) return false;
      }
      MergeRepeatedKeys(members);
      out = Value::Object(std::move(members));
      return true;
    }
    case element_type::INT64: out = Value(e.get_int64().value_unsafe()); return true;
    case element_type::UINT64: out = Value(static_cast<int64_t>(e.get_uint64().value_unsafe())); return true;
    case element_type::DOUBLE: out = Value(e.get_double().value_unsafe()); return true;
    case element_type::STRING: out = Value(std::string(e.get_string().value_unsafe())); return true;
    case element_type::BOOL: out = Value(e.get_bool().value_unsafe()); return true;
    case element_type::NULL_VALUE: out = Value(); return true;
  }
  return false;
}

// Builds Values straight from the library's parse events: one pass, no tree of the library's
// own to copy, nesting bounded as it goes.
class ValueBuilder {
 public:
  using json = nlohmann::ordered_json;
  explicit ValueBuilder(int maxDepth) : maxDepth_(maxDepth) {}

  Value result;
  // Set when Open stops the parse. Returning false from an event produces no parse_error call, so
  // error is empty then and this flag is what tells the two failures apart.
  bool tooDeep = false;
  std::string error;

  // These methods are the event interface nlohmann calls; true lets the parse go on, false ends
  // it.
  bool null() { return Put(Value()); }
  bool boolean(bool b) { return Put(Value(b)); }
  bool number_integer(json::number_integer_t i) { return Put(Value(static_cast<int64_t>(i))); }
  // Values above the signed 64-bit range wrap, as in FromSimd's UINT64 case: 18446744073709551615
  // becomes -1.
  bool number_unsigned(json::number_unsigned_t u) { return Put(Value(static_cast<int64_t>(u))); }
  bool number_float(json::number_float_t d, const json::string_t&) { return Put(Value(d)); }
  bool string(json::string_t& s) { return Put(Value(std::move(s))); }
  bool binary(json::binary_t&) { return Put(Value()); }
  bool start_object(std::size_t) { return Open(Value::Object()); }
  bool start_array(std::size_t) { return Open(Value::Array()); }
  bool key(json::string_t& k) {
    // One slot is enough for all levels: a nested container takes its key in Place when it opens,
    // before its own keys arrive.
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    // Merging waits for the closing brace, when no child is open and so no pointer in stack_ leads
    // into this member list.
    MergeRepeatedKeys(stack_.back()->members());
    stack_.pop_back();
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = e.what();
    return false;
  }

 private:
  // Stores v as the root, the next array item or the member named by key_, and returns its address
  // in the tree so that Open can push it.
  Value* Place(Value v) {
    if (stack_.empty()) {
      result = std::move(v);
      return &result;
    }
    Value& top = *stack_.back();
    if (top.isArray()) return &top.items().emplace_back(std::move(v));
    return &top.members().emplace_back(std::move(key_), std::move(v)).second;
  }
  bool Put(Value v) {
    Place(std::move(v));
    return true;
  }
  bool Open(Value v) {
    if (static_cast<int>(stack_.size()) >= maxDepth_) {
      tooDeep = true;
      return false;
    }
    // Children go into the innermost open container only, so pointers to the outer ones hold.
    stack_.push_back(Place(std::move(v)));
    return true;
  }
  int maxDepth_;
  std::vector<Value*> stack_;
  std::string key_;
};

}  // namespace

// Writes compact text on one line, without escaping non-ASCII characters. Invalid UTF-8 is
// replaced by U+FFFD; the library's default would throw.
std::string Value::Dump() const { return ToJson(*this).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string Value::CheckNesting(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      lineStart = i + 1;
    }
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth)
        return "nested deeper than " + std::to_string(maxDepth) + " levels at line " + std::to_string(line) +
               ", column " + std::to_string(i - lineStart + 1);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return {};
}

bool Value::Parse(std::string_view text, Value& out, std::string& error) {
  // Scenes run to hundreds of kilobytes: the fast reader first (a parser per thread keeps its
  // buffers), the reference reader for anything it does not take.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
    // Converted into a local first, so a refusal halfway leaves out untouched.
    Value v;
    if (FromSimd(root, 0, v)) {
      out = std::move(v);
      return true;
    }
  }
  return ParseByReference(text, out, error);
}

bool Value::ParseByReference(std::string_view text, Value& out, std::string& error) {
  ValueBuilder b(kMaxDepth);
  if (nlohmann::ordered_json::sax_parse(text, &b)) {
    out = std::move(b.result);
    return true;
  }
  // Asked before b.error, which is empty when depth ended the parse.
  if (b.tooDeep) {
    // The line and column where it goes too deep.
    error = CheckNesting(text);
    if (error.empty()) error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  error = b.error;
  // Drop the library's "[json.exception.parse_error.101] " prefix: the rest is the readable part.
  if (auto p = error.find("] "); p != std::string::npos && error.rfind("[json.", 0) == 0) error = error.substr(p + 2);
  return false;
}

const char* Value::KindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Int: return "integer";
    case Kind::Float: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "?";
}

bool operator==(const Value& a, const Value& b) {
  // Integers and fractions compare by value, so 1 equals 1.0. Both become doubles, so large
  // integers that round to the same double count as equal.
  if (a.isNumber() && b.isNumber()) return a.asDouble() == b.asDouble();
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.b_ == b.b_;
    case Value::Kind::String: return a.s_ == b.s_;
    case Value::Kind::Array: return a.items_ == b.items_;
    // Member order matters: {"a":1,"b":2} and {"b":2,"a":1} are unequal.
    case Value::Kind::Object: return a.members_ == b.members_;
    default: return false;
  }
}

}  // namespace engine
