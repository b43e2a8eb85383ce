/*
 * Turns the text of HTTP requests into checked values, and values back into text such as base64,
 * hex and timestamps. ParseQuery builds a Query from the raw string, and the typed Query getters
 * then read it, returning nullopt for an absent parameter. CheckObject vets a JSON body against a
 * list of members, after which Get and GetString can read it without further presence tests. Bad
 * requests leave by a thrown Fail with a status, code and message, while the plain decoders return
 * false and let the caller choose the error. No function here keeps mutable state between calls.
 */
#include "localservice/wire.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>

#include <fmt/format.h>

namespace localservice {

// Always throws, so the checks below rely on it to end the function and write no return after it.
void BadRequest(std::string message) { throw Fail{400, "INVALID_REQUEST", std::move(message)}; }
void NotFound(std::string message) { throw Fail{404, "NOT_FOUND", std::move(message)}; }

std::string CodeForStatus(int status) {
  switch (status) {
    case 400: return "INVALID_REQUEST";
    case 401: return "UNAUTHORIZED";
    case 402: return "PAYMENT_REQUIRED";
    case 403: return "FORBIDDEN";
    case 404: return "NOT_FOUND";
    case 409: return "CONFLICT";
    case 422: return "UNPROCESSABLE_ENTITY";
    case 429: return "RATE_LIMIT_EXCEEDED";
    // A 503 becomes INTERNAL_ERROR, while an unlisted status below 500 such as 418 becomes ERROR.
    default: return status >= 500 ? "INTERNAL_ERROR" : "ERROR";
  }
}

bool RetryableStatus(int status) { return status == 408 || status == 429 || status >= 500; }

namespace {

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::String: return "a string";
    case Kind::Boolean: return "a boolean";
    case Kind::Integer: return "an integer";
    case Kind::Number: return "a number";
    case Kind::Object: return "an object";
    case Kind::Array: return "an array";
    case Kind::Any: return "a value";
  }
  // The switch has no default, so a compiler can warn about a Kind left out; this return covers a
  // value outside the enum.
  return "a value";
}

// Integer takes 3 but not 3.0, which the JSON library stores as a float; Number takes both.
bool HasKind(const json& value, Kind kind) {
  switch (kind) {
    case Kind::String: return value.is_string();
    case Kind::Boolean: return value.is_boolean();
    case Kind::Integer: return value.is_number_integer();
    case Kind::Number: return value.is_number();
    case Kind::Object: return value.is_object();
    case Kind::Array: return value.is_array();
    case Kind::Any: return true;
  }
  return false;
}

}  // namespace

void CheckObject(const json& value, std::string_view where, std::initializer_list<Member> members) {
  if (!value.is_object()) BadRequest(fmt::format("{}: expected an object", where));
  // Unknown members are refused before any kind is checked, so a misspelled optional member gives
  // an error instead of being ignored.
  for (const auto& [key, member] : value.items()) {
    bool known = false;
    for (const Member& m : members) known = known || key == m.key;
    if (!known) BadRequest(fmt::format("{}: unknown member \"{}\"", where, key));
  }
  for (const Member& m : members) {
    auto it = value.find(m.key);
    // An explicit null counts as absent: it fails a required member and passes an optional one
    // whatever its kind.
    if (it == value.end() || it->is_null()) {
      if (m.required) BadRequest(fmt::format("{}.{}: required member is missing", where, m.key));
      continue;
    }
    if (!HasKind(*it, m.kind)) BadRequest(fmt::format("{}.{}: expected {}", where, m.key, KindName(m.kind)));
  }
}

// Unlike CheckObject, lets null through and does not look at the members.
void CheckIsObject(const json& value, std::string_view where) {
  if (!value.is_null() && !value.is_object()) BadRequest(fmt::format("{}: expected an object", where));
}

const json& Get(const json& object, std::string_view key) {
  // A shared null to refer to, so a missing key or a non-object can still return a reference.
  // Otherwise the result points into the object and is valid only as long as that is.
  static const json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

std::string GetString(const json& object, std::string_view key) {
  const json& v = Get(object, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// On false, out may hold the part decoded before the bad escape.
bool PercentDecode(std::string_view in, bool plus_is_space, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Both digits must be present: "%4" fails and "%41" gives "A". The isxdigit tests also keep
      // out "%-1", which from_chars would read as a negative number.
      if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
        return false;
      }
      int v = 0;
      auto r = std::from_chars(in.data() + i + 1, in.data() + i + 3, v, 16);
      if (r.ec != std::errc() || r.ptr != in.data() + i + 3) return false;
      out.push_back(static_cast<char>(v));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

Query ParseQuery(std::string_view raw, const std::vector<std::string_view>& allowed) {
  Query query;
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    // Empty pairs are skipped, so "a=1&&b=2" and a trailing "&" are accepted.
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string key, value;
    // A pair without "=" is a key with an empty value. Splitting comes before decoding, so an
    // escaped "%26" or "%3D" stays part of the text.
    if (!PercentDecode(pair.substr(0, eq), true, key) ||
        (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), true, value))) {
      BadRequest("malformed query string");
    }
    bool known = false;
    for (std::string_view a : allowed) known = known || a == key;
    if (!known) BadRequest(fmt::format("unknown query parameter \"{}\"", key));
    // Compares decoded keys, so "a=1&%61=2" is a duplicate too.
    if (query.contains(key)) BadRequest(fmt::format("query parameter \"{}\" is given more than once", key));
    query.emplace(std::move(key), std::move(value));
  }
  return query;
}

std::optional<std::string> QueryString(const Query& query, std::string_view key) {
  auto it = query.find(key);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

std::optional<bool> QueryBool(const Query& query, std::string_view key) {
  auto v = QueryString(query, key);
  if (!v) return std::nullopt;
  if (*v == "true") return true;
  if (*v == "false") return false;
  BadRequest(fmt::format("query parameter \"{}\": expected true or false, got \"{}\"", key, *v));
}

std::optional<int64_t> QueryInt(const Query& query, std::string_view key, int64_t min, int64_t max) {
  auto v = QueryString(query, key);
  if (!v) return std::nullopt;
  int64_t n = 0;
  auto r = std::from_chars(v->data(), v->data() + v->size(), n);
  // The pointer test refuses trailing text such as "12x", and a number too large for int64_t fails
  // through r.ec with this same message.
  if (v->empty() || r.ec != std::errc() || r.ptr != v->data() + v->size()) {
    BadRequest(fmt::format("query parameter \"{}\": expected an integer, got \"{}\"", key, *v));
  }
  // Both bounds are inclusive.
  if (n < min || n > max) {
    BadRequest(fmt::format("query parameter \"{}\": must be between {} and {}", key, min, max));
  }
  return n;
}

std::optional<std::string> QueryEnum(const Query& query, std::string_view key,
                                     std::initializer_list<std::string_view> values) {
  auto v = QueryString(query, key);
  if (!v) return std::nullopt;
  for (std::string_view allowed : values) {
    if (*v == allowed) return v;
  }
  std::string list;
  for (std::string_view allowed : values) list += (list.empty() ? "" : ", ") + std::string(allowed);
  BadRequest(fmt::format("query parameter \"{}\": expected one of {}, got \"{}\"", key, list, *v));
}

std::string Base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  // Room for the full three bytes per group, since EVP_DecodeBlock writes padding out as well.
  // "TQ==" yields 3 bytes, and the two "=" cut that to the single byte "M".
  out.assign(3 * (text.size() / 4), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t size = static_cast<size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (text.size() >= 1 && text.back() == '=') --size;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return true;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  for (unsigned char b : digest) hex += fmt::format("{:02x}", b);
  return hex;
}

// The result has two characters per byte, so 8 bytes give 16.
std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  // RAND_bytes returns 1 only on success; failing here keeps the zero-filled buffer from being
  // used as a random value.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
    throw Fail{500, "INTERNAL_ERROR", "no random source"};
  }
  std::string hex;
  for (unsigned char b : raw) hex += fmt::format("{:02x}", b);
  return hex;
}

bool ValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length: 0xE2 >> 4 is 0xe, so 3. A stray
    // continuation byte such as 0x80 matches no pattern and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    // Refuses a sequence cut off by the end of the text, which also keeps the loop below in
    // bounds.
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    }
    i += n;
  }
  return true;
}

std::string NowTimestamp() { return TimestampAt(std::chrono::system_clock::now()); }

std::string TimestampAt(std::chrono::system_clock::time_point moment) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  // Seconds and milliseconds come from one count, so they agree: 1500 ms gives
  // "1970-01-01T00:00:01.500Z".
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // gmtime_r fills the caller's tm, where gmtime would use a buffer shared between threads.
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, ms % 1000);
}

}  // namespace localservice
