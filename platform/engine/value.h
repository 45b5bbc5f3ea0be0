#pragma once
// A parsed data value (scene files, session scripts, remote documents) without tying every header
// to a JSON library. Numbers keep whether they were written as integers.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Value {
 public:
  enum class Kind { Null, Bool, Int, Float, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : kind_(Kind::Bool), b_(b) {}
  Value(int i) : kind_(Kind::Int), i_(i) {}
  Value(int64_t i) : kind_(Kind::Int), i_(i) {}
  Value(double d) : kind_(Kind::Float), d_(d) {}
  Value(const char* s) : kind_(Kind::String), s_(s) {}
  Value(std::string s) : kind_(Kind::String), s_(std::move(s)) {}
  static Value Array(std::vector<Value> items = {});
  static Value Object(std::vector<std::pair<std::string, Value>> members = {});

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isNumber() const { return kind_ == Kind::Int || kind_ == Kind::Float; }
  bool isInt() const { return kind_ == Kind::Int; }
  bool isString() const { return kind_ == Kind::String; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }

  bool asBool() const { return b_; }
  int64_t asInt() const { return kind_ == Kind::Float ? static_cast<int64_t>(d_) : i_; }
  double asDouble() const { return kind_ == Kind::Int ? static_cast<double>(i_) : d_; }
  const std::string& asString() const { return s_; }
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  // Object members in written order.
  const std::vector<std::pair<std::string, Value>>& members() const { return members_; }
  std::vector<std::pair<std::string, Value>>& members() { return members_; }
  const Value* Find(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  void Set(std::string key, Value v);

  // JSON text of this value (compact).
  std::string Dump() const;
  // Parses JSON text; on failure returns false and sets error to a message with the position.
  // Text nested deeper than kMaxDepth is refused: readers and values recurse over nesting.
  static bool Parse(std::string_view text, Value& out, std::string& error);
  // The same with the reference reader alone (nlohmann's): slower, and what Parse() must agree
  // with on every text; Parse() leaves to it whatever its fast reader does not take.
  static bool ParseByReference(std::string_view text, Value& out, std::string& error);
  static constexpr int kMaxDepth = 200;
  // "" when JSON text nests no deeper than maxDepth arrays and objects, else a message with the
  // line and column where it goes deeper (for readers that keep the library's own tree).
  static std::string CheckNesting(std::string_view text, int maxDepth = kMaxDepth);
  static const char* KindName(Kind k);

  friend bool operator==(const Value& a, const Value& b);

 private:
  Kind kind_ = Kind::Null;
  bool b_ = false;
  int64_t i_ = 0;
  double d_ = 0;
  std::string s_;
  std::vector<Value> items_;
  std::vector<std::pair<std::string, Value>> members_;
};

}  // namespace engine
