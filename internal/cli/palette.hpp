#pragma once
// Colour wrappers: a text between an SGR code and the reset code when colour
// is on, the text unchanged otherwise.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "internal/iostreams/iostreams.hpp"

namespace cli {

class palette {
 public:
  explicit palette(bool color_on) : color_on_(color_on) {}

  std::string Red(std::string_view text) const { return wrap("31", text); }
  std::string Green(std::string_view text) const { return wrap("32", text); }
  std::string Yellow(std::string_view text) const { return wrap("33", text); }
  std::string Cyan(std::string_view text) const { return wrap("36", text); }
  std::string Dim(std::string_view text) const { return wrap("2", text); }
  template <class... T>
  std::string Dimf(fmt::format_string<T...> format, T&&... args) const {
    return Dim(fmt::format(format, std::forward<T>(args)...));
  }

 private:
  std::string wrap(std::string_view code, std::string_view text) const {
    if (!color_on_) return std::string(text);
    return fmt::format("\x1b[{}m{}\x1b[0m", code, text);
  }
  bool color_on_;
};

inline palette paletteFor(const iostreams::IOStreams& io) { return palette(io.ColorEnabled()); }

}  // namespace cli
