#include "internal/iostreams/iostreams.hpp"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace iostreams {

std::optional<std::string> ProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

IOStreams System() {
  IOStreams streams;
  streams.In = &std::cin;
  streams.Out = &std::cout;
  streams.ErrOut = &std::cerr;
  streams.stdinTTY = isatty(STDIN_FILENO) == 1;
  streams.stdoutTTY = isatty(STDOUT_FILENO) == 1;
  streams.stderrTTY = isatty(STDERR_FILENO) == 1;
  streams.colorOn = detectColor(streams.stdoutTTY);
  return streams;
}

bool detectColor(bool stdout_is_terminal, const LookupEnv& env) {
  if (env("NO_COLOR").has_value()) return false;
  if (env("CLICOLOR") == "0") return false;
  if (env("CLICOLOR_FORCE").has_value()) return true;
  return stdout_is_terminal;
}

std::string SanitizeForTerminal(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) {
      out.append(kReplacement);
    } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080..U+009F: the C1 controls, which some terminals obey as escapes.
      out.append(kReplacement);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace iostreams
