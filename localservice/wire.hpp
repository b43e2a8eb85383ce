#pragma once
// Wire-level helpers of the local service: the error a handler raises, member
// checks of JSON bodies, query parsing and the ID and time formats.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace localservice {

using json = nlohmann::ordered_json;

// An error answer. Handlers throw it; the dispatcher turns it into the error
// body, so a handler never builds a half-written response.
struct Fail {
  int status;
  std::string code;
  std::string message;
};

[[noreturn]] void BadRequest(std::string message);
[[noreturn]] void NotFound(std::string message);

// The error code the service uses for a status ("INVALID_REQUEST" for 400).
std::string CodeForStatus(int status);
// Whether the service calls a retry of that status worthwhile.
bool RetryableStatus(int status);

// JSON member kinds of a request body.
enum class Kind { String, Boolean, Integer, Number, Object, Array, Any };

struct Member {
  const char* key;
  Kind kind;
  bool required = false;
};

// Checks that `value` (at `where`, such as "body" or "body.file") is an
// object whose members are among `members`, of their kinds, with every
// required one present and not null. An optional member given as null counts
// as absent. Raises a 400 on the first violation.
void CheckObject(const json& value, std::string_view where, std::initializer_list<Member> members);
// Checks only that `value` is an object (or absent/null when optional).
void CheckIsObject(const json& value, std::string_view where);
// The member, or null when absent.
const json& Get(const json& object, std::string_view key);
std::string GetString(const json& object, std::string_view key);

// One query parameter, decoded.
using Query = std::map<std::string, std::string, std::less<>>;

// Parses a raw query string ("a=1&b=x+y"); a key that repeats, or a key that
// is not in `allowed`, raises a 400.
Query ParseQuery(std::string_view raw, const std::vector<std::string_view>& allowed);
// Percent-decoding of one path segment ('+' stays '+') or query component ('+' is a space).
bool PercentDecode(std::string_view in, bool plus_is_space, std::string& out);

// Typed query values; a malformed value raises a 400 naming the parameter.
std::optional<bool> QueryBool(const Query& query, std::string_view key);
std::optional<int64_t> QueryInt(const Query& query, std::string_view key, int64_t min, int64_t max);
std::optional<std::string> QueryString(const Query& query, std::string_view key);
std::optional<std::string> QueryEnum(const Query& query, std::string_view key,
                                     std::initializer_list<std::string_view> values);

// Base64 (standard alphabet, padded) and hex SHA-256, for the request log.
std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string& out);
std::string Sha256Hex(std::string_view bytes);
// Random lower-case hex of `bytes` random bytes.
std::string RandomHex(size_t bytes);
bool ValidUtf8(std::string_view text);

// Now as the service writes date-times: 2026-01-02T03:04:05.678Z.
std::string NowTimestamp();
// The timestamp of a moment, in the form of NowTimestamp.
std::string TimestampAt(std::chrono::system_clock::time_point moment);

}  // namespace localservice
