// The masking of a command's secrets in text from the service, escapes and
// all: it never crashes, keeps the text's length and changes a byte only into
// '*'. The first byte gives the secret's length, the secret follows, the
// text is the rest.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/korvelx/debug.hpp"

namespace {

// Texts beyond this say nothing new to the fuzzer and slow it down.
constexpr std::size_t kMaxText = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t secret_size = static_cast<unsigned char>(input[0]) % 33;
  input.remove_prefix(1);
  if (secret_size > input.size()) return 0;
  std::string secret(input.substr(0, secret_size));
  std::string text(input.substr(secret_size));
  if (text.size() > kMaxText) return 0;
  std::string masked = korvelx::maskSecret(text, secret);
  if (masked.size() != text.size()) std::abort();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (masked[i] != text[i] && masked[i] != '*') std::abort();
  }
  return 0;
}
