/*
 * Compares a JSON body with the request record decoded from it and decides whether sending that
 * record would lose or erase something. checkSentBody parses the body again, collects the
 * differences through compareSentBody, and then refuses, warns or passes. refuseNullBody has to
 * run before decoding, because a null body must be caught before a record is made of it.
 */
#include "internal/cli/body_checks.hpp"

#include <algorithm>
#include <optional>
#include <ostream>

#include <fmt/format.h>

#include "internal/iostreams/iostreams.hpp"
#include "sdk/text.hpp"

namespace cli {

using korvel::Result;

namespace {

// Walks both values in step and extends the path at each level: "items", then "items[0]", then
// "items[0].fileId". Two scalars, or values of different kinds, end the walk with nothing
// recorded, so a value that merely changed is no loss.
void compareMembers(const korvel::Value& body, const korvel::Value& sent, const std::string& path, BodyLosses& losses) {
  auto member_path = [&](const std::string& key) { return path.empty() ? key : path + "." + key; };
  if (body.IsObject() && sent.IsObject()) {
    for (const auto& [key, value] : body.Members()) {
      std::optional<korvel::Value> counterpart = sent.Find(key);
      if (!counterpart) {
        if (!value.IsNull()) losses.Dropped.push_back(member_path(key));
        continue;
      }
      compareMembers(value, *counterpart, member_path(key), losses);
    }
    for (const auto& [key, value] : sent.Members()) {
      // A null that the body wrote itself is a wish to clear the member, so only keys absent from
      // the body count.
      if (value.IsNull() && !body.Contains(key)) losses.Nulled.push_back(member_path(key));
    }
    return;
  }
  if (body.IsArray() && sent.IsArray()) {
    // Stopping at the shorter array keeps both At calls in range.
    std::size_t count = std::min(body.Size(), sent.Size());
    for (std::size_t i = 0; i < count; ++i) {
      compareMembers(body.At(i), sent.At(i), fmt::format("{}[{}]", path, i), losses);
    }
  }
}

std::string joinPaths(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += (text.empty() ? "" : ", ") + path;
  return text;
}

}  // namespace

BodyLosses compareSentBody(const korvel::Value& body, const korvel::Value& sent) {
  BodyLosses losses;
  compareMembers(body, sent, "", losses);
  // Top-level keys only, since checkSentBody matches them against the plain names in
  // added_by_flags.
  if (body.IsObject() && sent.IsObject()) {
    for (const auto& [key, value] : body.Members()) {
      if (!value.IsNull() && sent.Contains(key)) losses.Kept.push_back(key);
    }
  }
  return losses;
}

Result<void> refuseNullBody(std::string_view body, std::string_view label) {
  // Any other value that is no object fails in the decoder, which names it.
  if (korvel::TrimSpace(body) == "null")
    return korvel::Fail(fmt::format("{}: expected a JSON object, got null", label));
  return {};
}

Result<void> checkSentBody(std::string_view body, const korvel::Value& sent, std::ostream& warnings,
                           const std::vector<std::string>& added_by_flags) {
  korvel::Value read;
  KORVEL_TRY(korvel::FromJSON(body, read));
  BodyLosses losses = compareSentBody(read, sent);
  if (!losses.Nulled.empty()) {
    return korvel::Fail(fmt::format(
        "--from-file: the body leaves out {}, which the request would send as null, replacing any stored value; "
        "add it to the body (or write null there to clear it on purpose)",
        joinPaths(losses.Nulled)));
  }
  // all_of is true for an empty list, so a body of which nothing is sent is refused too. With
  // added_by_flags {"name"}, Kept {"name"} gives true and Kept {"name", "config"} gives false.
  bool keeps_none = std::all_of(losses.Kept.begin(), losses.Kept.end(), [&](const std::string& key) {
    return std::find(added_by_flags.begin(), added_by_flags.end(), key) != added_by_flags.end();
  });
  if (!losses.Dropped.empty() && keeps_none) {
    // Sending what is left would make or change a resource with none of the
    // body's content (a bare schema instead of {"config": {"schema": ...}}).
    return korvel::Fail(fmt::format(
        "--from-file: the request takes none of the body's members (dropped: {}); see --help for the body this "
        "command takes",
        iostreams::SanitizeForTerminal(joinPaths(losses.Dropped), iostreams::Lines::One)));
  }
  if (!losses.Dropped.empty()) {
    // The names are the body's own keys: cleaned, so that none moves the
    // cursor or restyles the terminal the warning goes to.
    warnings << fmt::format("warning: --from-file: dropped what the request does not send: {}\n",
                            iostreams::SanitizeForTerminal(joinPaths(losses.Dropped), iostreams::Lines::One));
  }
  return {};
}

}  // namespace cli
