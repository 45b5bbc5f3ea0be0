#include "platform/engine/value.h"

#include <nlohmann/json.hpp>

namespace engine {

Value Value::Array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}

Value Value::Object(std::vector<std::pair<std::string, Value>> members) {
  Value v;
  v.kind_ = Kind::Object;
  v.members_ = std::move(members);
  return v;
}

const Value* Value::Find(std::string_view key) const {
  for (auto& [k, v] : members_)
    if (k == key) return &v;
  return nullptr;
}

void Value::Set(std::string key, Value v) {
  if (kind_ != Kind::Object) *this = Object();
  for (auto& [k, old] : members_)
    if (k == key) {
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
      for (auto& [k, m] : v.members()) o[k] = ToJson(m);
      return o;
    }
  }
  return nullptr;
}

Value FromJson(const nlohmann::ordered_json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return Value(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: return Value(static_cast<int64_t>(j.get<uint64_t>()));
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      std::vector<Value> items;
      items.reserve(j.size());
      for (auto& i : j) items.push_back(FromJson(i));
      return Value::Array(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      std::vector<std::pair<std::string, Value>> members;
      for (auto it = j.begin(); it != j.end(); ++it) members.emplace_back(it.key(), FromJson(it.value()));
      return Value::Object(std::move(members));
    }
    default: return Value();
  }
}

}  // namespace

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
  if (auto e = CheckNesting(text); !e.empty()) {
    error = e;
    return false;
  }
  try {
    out = FromJson(nlohmann::ordered_json::parse(text));
    return true;
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix: the rest is the readable part.
    if (auto p = error.find("] "); p != std::string::npos && error.rfind("[json.", 0) == 0) error = error.substr(p + 2);
    return false;
  }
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
  if (a.isNumber() && b.isNumber()) return a.asDouble() == b.asDouble();
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.b_ == b.b_;
    case Value::Kind::String: return a.s_ == b.s_;
    case Value::Kind::Array: return a.items_ == b.items_;
    case Value::Kind::Object: return a.members_ == b.members_;
    default: return false;
  }
}

}  // namespace engine
