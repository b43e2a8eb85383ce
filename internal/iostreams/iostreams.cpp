/*
 * Works out what the standard streams are connected to, replaces unwanted characters in text bound
 * for a terminal, and animates a progress line. System fills one record: colour and width depend
 * on standard output, while the spinner depends on standard error. An animated Spinner shares its
 * message and stop flag with a drawing thread under one mutex. Stopping sets the flag, wakes the
 * thread and joins it, and only then writes the final text.
 */
#include "internal/iostreams/iostreams.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "internal/iostreams/spinner.hpp"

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
  winsize size{};
  // The width stays 0 when standard output is no terminal or the query fails.
  if (streams.stdoutTTY && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) streams.stdoutColumns = size.ws_col;
  return streams;
}

bool detectColor(bool stdout_is_terminal, const LookupEnv& env) {
  if (env("NO_COLOR").has_value()) return false;
  if (env("CLICOLOR") == "0") return false;
  if (env("CLICOLOR_FORCE").has_value()) return true;
  return stdout_is_terminal;
}

bool IsBidiControl(std::uint32_t code_point) {
  return (code_point >= 0x202a && code_point <= 0x202e) || (code_point >= 0x2066 && code_point <= 0x2069);
}

std::string SanitizeForTerminal(std::string_view text, Lines lines) {
  static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      bool control = (byte < 0x20 && ((byte != '\n' && byte != '\t') || lines == Lines::One)) || byte == 0x7f;
      if (control) out.append(kReplacement);
      else out.push_back(text[i]);
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length from the lead byte, then continuation bytes.
    std::size_t length = byte >= 0xf0 && byte <= 0xf4 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 && byte <= 0xdf ? 2 : 0;
    // The test for three bytes above also accepts 0xf5 to 0xff, which start no UTF-8 sequence;
    // this sets them back to 0.
    if (byte > 0xf4) length = 0;
    // Keeps the payload bits of the lead byte; each continuation byte then adds six. For e2 80 ae:
    // 0x2, then 0x80, then 0x202e, a bidirectional control.
    std::uint32_t code_point = length == 2 ? byte & 0x1fu : length == 3 ? byte & 0x0fu : byte & 0x07u;
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xc0) == 0x80;
      code_point = (code_point << 6) | (next & 0x3fu);
    }
    if (valid) {
      // Refuses overlong forms, surrogates and values past U+10FFFF. Two-byte forms need no check,
      // since lead bytes below 0xc2 are already refused.
      valid = !(length == 3 && (code_point < 0x800 || (code_point >= 0xd800 && code_point <= 0xdfff))) &&
              !(length == 4 && (code_point < 0x10000 || code_point > 0x10ffff));
    }
    // Invalid bytes, U+0080..U+009F (the C1 controls, which some terminals
    // obey as escapes) and the bidirectional controls, which reorder what
    // follows them ("a\u202etxt.exe" shows as "aexe.txt"), are replaced.
    if (!valid || (code_point >= 0x80 && code_point <= 0x9f) || IsBidiControl(code_point)) {
      out.append(kReplacement);
      // A well-formed but unwanted character is skipped whole, giving one replacement. After an
      // invalid byte only that byte is skipped, so the text behind it survives: e2 28 a1 gives
      // U+FFFD, "(", U+FFFD.
      i += valid ? length : 1;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace iostreams

namespace iostreams {

// ErrOut must be set, and the stream must outlive the spinner, which keeps a reference to it.
std::unique_ptr<Spinner> IOStreams::StartSpinner(std::string message) const {
  return std::make_unique<Spinner>(*ErrOut, IsStderrTTY(), std::move(message));
}

Spinner::Spinner(std::ostream& out, bool enabled, std::string message)
    : out_(out), enabled_(enabled), msg_(std::move(message)) {
  if (!enabled_) {
    out_ << msg_ << "\n" << std::flush;
    return;
  }
  // Started last, when the members that Tick uses are all initialised.
  ticker_ = std::thread([this] { Tick(); });
}

// Destroying a thread that is still joinable would end the process.
Spinner::~Spinner() { Stop(); }

void Spinner::Update(std::string message) {
  std::lock_guard<std::mutex> hold(mu_);
  msg_ = std::move(message);
}

void Spinner::Tick() {
  static constexpr std::string_view kFrames[] = {"\u280b", "\u2819", "\u2839", "\u2838", "\u283c",
                                                 "\u2834", "\u2826", "\u2827", "\u2807", "\u280f"};
  std::unique_lock<std::mutex> hold(mu_);
  // Deadlines advance from the previous deadline, not from the time of drawing, so slow writes
  // don't add up to drift. The first frame comes after 80 ms; a spinner stopped sooner shows none.
  auto next = std::chrono::steady_clock::now();
  for (std::size_t tick = 0;; ++tick) {
    next += std::chrono::milliseconds(80);
    // The wait releases the mutex, which lets Update and Stop in between frames.
    if (stop_signal_.wait_until(hold, next, [this] { return stop_; })) break;
    out_ << "\r\x1b[K" << kFrames[tick % 10] << " " << msg_ << std::flush;
  }
  out_ << "\r\x1b[K" << std::flush;
}

void Spinner::Stop(std::string_view final_text) {
  if (enabled_ && ticker_.joinable()) {
    {
      // The lock must be released before the join: Tick needs it to wake from its wait and see the
      // flag.
      std::lock_guard<std::mutex> hold(mu_);
      stop_ = true;
    }
    stop_signal_.notify_all();
    ticker_.join();
  }
  if (!final_text.empty()) out_ << final_text << "\n" << std::flush;
}

}  // namespace iostreams
