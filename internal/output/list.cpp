/*
 * Fetches lists from a paged service and prints them as a table, markdown, bare ids or JSON.
 * runListLoop drives it: listShows decides which forms of the data the chosen output needs, the
 * caller's next_page fills one shared PageStep per request, and paginationDone says when to stop.
 * The collected Listing then goes to renderListForCmd, which picks the output and, after a
 * successful render, may print a command for the next page on stderr. The choices in listShows and
 * renderListForCmd have to agree, or the renderer would look for data that was not collected. The
 * rest builds shell-quoted command lines, registers the paging flags and turns timestamps into
 * relative text.
 */
#include "internal/output/list.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/cmdtree/duration.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "sdk/enums.hpp"
#include "sdk/text.hpp"

namespace output {

using korvel::Value;

namespace {

// Wraps the text in the terminal's faint code and a reset, or returns it bare when colour is off,
// so callers need not check.
std::string Dim(const iostreams::IOStreams& io, std::string_view text) {
  if (!io.ColorEnabled()) return std::string(text);
  return fmt::format("\x1b[2m{}\x1b[0m", text);
}

// The cells as a terminal may show them: each one line, sanitised; on a pipe unchanged.
std::vector<TableRow> cellsFor(const Target& target, const std::vector<TableRow>& rows) {
  if (!target.IO.IsStdoutTTY()) return rows;
  std::vector<TableRow> clean;
  clean.reserve(rows.size());
  for (const TableRow& row : rows) {
    TableRow& cells = clean.emplace_back();
    for (const std::string& cell : row) cells.push_back(iostreams::SanitizeForTerminal(cell, iostreams::Lines::One));
  }
  return clean;
}

}  // namespace

// An empty list prints the message alone, without headers, on the same stream the table would use.
korvel::Result<void> renderTableOrEmpty(const Target& target, const std::vector<std::string>& headers,
                                        const std::vector<TableRow>& rows, std::string_view empty_message) {
  if (rows.empty()) {
    *target.IO.Out << empty_message << '\n';
    return checkStream(*target.IO.Out);
  }
  return RenderTable(*target.IO.Out, headers, cellsFor(target, rows));
}

// Tries the output forms in turn; whatever no case handles falls out of the switch to the JSON
// default at the end. The hint comes last, so a render that fails returns its error without one.
korvel::Result<void> renderListForCmd(const cmdtree::Command& command, const Target& target, const Listing& listing,
                                      const std::vector<std::string>& headers, std::string_view empty_message) {
  const std::vector<TableRow>& rows = listing.TableRows;
  // Built only when a branch needs it. A single page goes out as itself, while two or more, or
  // none, go out as a list of pages. When a jq input was gathered, it replaces the pages.
  auto payload = [&]() -> Payload {
    if (listing.Filtered) return Payload::Filtered(listing.Filtered);
    return listing.Pages.size() == 1 ? Value(listing.Pages[0]) : Value(korvel::ValueList(listing.Pages));
  };
  auto render = [&]() -> korvel::Result<void> {
    if (target.Format.empty()) {
      // Without a format, a jq filter alone switches the output from the table to filtered JSON.
      if (target.JQ.empty()) return renderTableOrEmpty(target, headers, rows, empty_message);
      return renderWithDefault(target, payload(), "json");
    }
    KORVEL_TRY(Format format, ParseFormat(target.Format));
    std::ostream& out = *target.IO.Out;
    switch (format) {
      case Format::Table: return renderTableOrEmpty(target, headers, rows, empty_message);
      case Format::Markdown:
        if (rows.empty()) {
          out << empty_message << '\n';
          return checkStream(out);
        }
        return RenderMarkdownTable(out, headers, cellsFor(target, rows));
      case Format::ID: {
        // A jq filter needs the whole payload, not one column, so the id format gives way to the
        // JSON path. The same happens when no header is called id in any letter case.
        if (!target.JQ.empty()) break;
        auto column = std::find_if(headers.begin(), headers.end(),
                                   [](const std::string& header) { return korvel::EqualFold(header, "id"); });
        if (column == headers.end()) break;
        auto index = static_cast<std::size_t>(column - headers.begin());
        for (const TableRow& row : cellsFor(target, rows)) {
          // A row too short to reach the id column is skipped rather than read out of bounds. With
          // headers NAME and ID the index is 1, so a row of one cell prints nothing.
          if (index < row.size()) out << row[index] << '\n';
        }
        return checkStream(out);
      }
      default: break;
    }
    return renderWithDefault(target, payload(), "json");
  };
  KORVEL_TRY(render());
  maybePrintPaginationHint(command, target, listing.NextPageToken);
  return {};
}

// Silent on the last page and when stderr is not a terminal, so redirected error output stays free
// of hints.
void maybePrintPaginationHint(const cmdtree::Command& command, const Target& target, std::string_view next_token) {
  if (next_token.empty() || !target.IO.IsStderrTTY()) return;
  // The token comes from the service, and the hint goes only to a terminal.
  std::string next = iostreams::SanitizeForTerminal(nextPageCommand(command, next_token), iostreams::Lines::One);
  std::string hint =
      Dim(target.IO, "more results available; same filters, next page:") + "\n" + Dim(target.IO, "  " + next) + "\n";
  *target.IO.ErrOut << hint;
  target.IO.ErrOut->flush();
}

// Rebuilds the command the user ran, with its changed flags, and puts the given token at the end.
// Sorting by name makes the result independent of the order in which the command lists its flags.
std::string nextPageCommand(const cmdtree::Command& command, std::string_view token) {
  std::vector<cmdtree::Flag*> flags = command.AvailableFlags();
  std::sort(flags.begin(), flags.end(),
            [](const cmdtree::Flag* a, const cmdtree::Flag* b) { return a->Name() < b->Name(); });
  std::string line = command.CommandPath();
  for (const cmdtree::Flag* flag : flags) {
    // The old page token is dropped because the new one is appended below, and "all" is dropped
    // because the line asks for one further page.
    if (!flag->Changed() || flag->Name() == "all" || flag->Name() == "page-token") continue;
    std::string text = formatFlagForShell(*flag);
    // A list flag without elements gives empty text, which would otherwise leave a double space in
    // the line.
    if (!text.empty()) line += " " + text;
  }
  line += " --page-token " + shellQuote(token);
  return line;
}

// The flag's value is a variant of pointers, and the branch is chosen at compile time from the
// type pointed to. A list repeats the flag for each element, so tag with a and b becomes "--tag a
// --tag b". The last branch takes every remaining type, so a new alternative must work with
// std::to_string or get a branch of its own.
std::string formatFlagForShell(const cmdtree::Flag& flag) {
  const std::string& name = flag.Name();
  return std::visit(
      [&](auto* value) -> std::string {
        using T = std::remove_cvref_t<decltype(*value)>;
        if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          std::string text;
          for (const std::string& element : *value) {
            if (!text.empty()) text += ' ';
            text += fmt::format("--{} {}", name, shellQuote(element));
          }
          return text;
        } else if constexpr (std::is_same_v<T, bool>) {
          // False has to be written out, since leaving the flag off would lose the user's change.
          return *value ? "--" + name : fmt::format("--{}=false", name);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return fmt::format("--{} {}", name, shellQuote(*value));
        } else if constexpr (std::is_same_v<T, cmdtree::Duration>) {
          return fmt::format("--{} {}", name, shellQuote(cmdtree::FormatDuration(*value)));
        } else {
          return fmt::format("--{} {}", name, shellQuote(std::to_string(*value)));
        }
      },
      flag.Value());
}

// Returns text that a POSIX shell reads back as one word. Text made only of the listed characters
// stays bare; an empty string needs the quotes, or the argument would vanish.
std::string shellQuote(std::string_view text) {
  if (text.empty()) return "''";
  auto safe = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("+,-./:@_").find(c) != std::string_view::npos;
  };
  if (std::all_of(text.begin(), text.end(), safe)) return std::string(text);
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot appear inside single quotes, so the quoting is closed, an escaped
      // quote added and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A missing token ends the paging whatever the flags say, and a positive max takes precedence over
// all. With max 50 and a token present, 40 rows ask for another page and 60 rows stop. With
// neither flag, one page is enough.
bool paginationDone(std::string_view next_token, bool all, std::int64_t max, std::int64_t rows) {
  if (next_token.empty()) return true;
  if (max > 0) return rows >= max;
  return !all;
}

// The flags are bound to the addresses of the fields in values, so that object has to stay in
// place until parsing is over. The sort-by flag exists only for lists whose help supplies a text
// for it.
void AddPagingFlags(cmdtree::FlagSet& flags, PagingFlags& values, const PagingHelp& help) {
  flags.Int64(&values.Limit, "limit", 0, 20, "Page size used in each API request (advanced)");
  flags.Int64(&values.Max, "max", 0, 0, help.Max);
  flags.String(&values.PageToken, "page-token", 0, "",
               "Resume from a specific page (cursor from a previous response; advanced — prefer --max)");
  flags.Bool(&values.All, "all", 0, false, "Fetch every page (use --max for a bounded fetch)");
  if (help.SortBy) {
    flags.String(&values.SortBy, "sort-by", 0, "", *help.SortBy).WithCompletions(enumValues<korvel::SortBy>());
  }
  flags.String(&values.Sort, "sort", 0, "desc", help.Sort).WithCompletions(enumValues<korvel::SortDir>());
}

// Puts the flag's name before the cause and the accepted values on a second line, keeping the
// prefixed error as the wrapped one.
korvel::Error refuseFlagValue(std::string_view flag, const korvel::Error& cause,
                              const std::vector<std::string>& valid) {
  korvel::Error prefixed = korvel::Error::Prefix(flag, cause);
  return korvel::Error::Wrap(fmt::format("{}\nvalid values: {}", prefixed.Message(), fmt::join(valid, ", ")), prefixed);
}

// Starts a page's row array; Add then writes one row per call, and Page closes the array and joins
// it to the rest of the page. Calling Begin again discards the earlier writer and count.
void PageRowsText::Begin(std::size_t body_bytes) {
  writer_ = korvel::JSONWriter(korvel::JSONWriteOptions{.escape_html = false, .plain = true});
  // The rows' text is about as long as the body they come from; room that is
  // never written takes no memory, and growing would hold two copies at once.
  writer_.Reserve(body_bytes + body_bytes / 4 + 64);
  writer_.BeginArray();
  begun_ = true;
  rows_ = 0;
}

bool PageRowsText::Add(korvel::JSONWriteFunction write_row) {
  ++rows_;
  return write_row(writer_);
}

korvel::Result<Value> PageRowsText::Page(Value head) {
  // If no array was begun, there are no rows to join and the head is already the whole page.
  if (!begun_) return head;
  if (!writer_.EndArray()) return korvel::Fail(korvel::Error::Prefix("normalize payload", *writer_.error()));
  // Read back, the text gives the rows exactly as the plain form of the
  // page would hold them, held on a tape over that text.
  Value rows;
  if (auto read = korvel::FromJSON(writer_.Take(), rows); !read) {
    return korvel::Fail(korvel::Error::Prefix("re-decode payload", read.error()));
  }
  // A list left out when empty is in the page's form as soon as it has rows.
  if (rows_ > 0 || head.Contains("data")) head.Set("data", std::move(rows));
  return head;
}

// Answers, before anything is fetched, whether table rows, whole pages or a jq input will be
// wanted, following the same cases as renderListForCmd.
ListShows listShows(const Target& target, const std::vector<std::string>& headers) {
  const bool has_id = std::any_of(headers.begin(), headers.end(),
                                  [](const std::string& header) { return korvel::EqualFold(header, "id"); });
  const ListShows pages{false, true, !target.JQ.empty()};
  if (target.Format.empty()) return target.JQ.empty() ? ListShows{true, false} : pages;
  auto format = ParseFormat(target.Format);
  // renderListForCmd reports the unknown format; fetch what either path needs.
  if (!format) return {};
  switch (*format) {
    case Format::Table:
    case Format::Markdown: return {true, false};
    case Format::ID:
      if (target.JQ.empty() && has_id) return {true, false};
      return pages;
    default: return pages;
  }
}

korvel::Result<void> runListLoop(const cmdtree::Command& command, const Target& target, const PagingFlags& flags,
                                 const ListText& text,
                                 const std::function<korvel::Result<void>(PageStep&)>& next_page) {
  const ListShows shows = listShows(target, text.Headers);
  Listing listing;
  // A filter that reads a path is answered from the pages' plain form; any
  // other gets them as jq's value, made as the rows are read.
  Target filtered = target;
  if (shows.Filtered) {
    // A filter already compiled on the target is reused; otherwise a bad expression fails here,
    // before the first request.
    if (!filtered.Filter) {
      KORVEL_TRY(filtered.Filter, JQFilter::Compile(target.JQ));
    }
    if (!filtered.Filter->IsPath()) listing.Filtered = std::make_shared<JQInput>();
  }
  // One step for every page: it keeps the pager's count and cursor between them.
  PageStep step;
  do {
    if (shows.TableRows) {
      // Every page appends to the same row list, so the table at the end covers all of them.
      step.TableRows = &listing.TableRows;
      // The table stops at --max: the rows after it are never read.
      if (flags.Max > 0) step.RowLimit = static_cast<std::size_t>(std::max<std::int64_t>(flags.Max - step.Rows, 0));
    }
    PageRowsText page_text;
    if (listing.Filtered) {
      step.JQ = listing.Filtered.get();
    } else if (shows.Pages) {
      step.Text = &page_text;
    }
    if (auto read = next_page(step); !read) {
      // A failed request leaves a page due; the pager's own stops (a token
      // seen before, empty pages in a row) end the paging.
      if (!step.Due) return korvel::Fail(korvel::Error::Prefix("list", read.error()));
      return korvel::Fail(read.error());
    }
    if (listing.Filtered) {
      KORVEL_TRY(listing.Filtered->EndPage(step.Head));
    } else if (shows.Pages) {
      KORVEL_TRY(Value page, page_text.Page(std::move(step.Head)));
      listing.Pages.push_back(std::move(page));
    }
    step.Text = nullptr;  // each page has its own text
  } while (!paginationDone(step.NextPageToken, flags.All, flags.Max, step.Rows));
  listing.TableRows = capRowsToMax(std::move(listing.TableRows), flags.Max);
  // After a stop at the maximum, or after a single page, this token is still set and leads to the
  // hint; once the service has no more pages it is empty and no hint appears.
  listing.NextPageToken = step.NextPageToken;
  return renderListForCmd(command, filtered, listing, text.Headers, text.EmptyMessage);
}

// Timestamps in the future give a negative difference and so also read "just now". From 30 days
// (2592000 seconds) on, the date is shown instead of an age.
std::string relTime(const korvel::Time& timestamp, std::chrono::system_clock::time_point now) {
  if (timestamp.IsZero()) return "";
  // Whole seconds elapsed, floored; counted in seconds so that timestamps
  // centuries away do not overflow a nanosecond clock.
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  std::int64_t now_seconds = since_epoch / 1000000000;
  std::int64_t now_nanos = since_epoch % 1000000000;
  // Division truncates toward zero, so a clock before 1970 needs adjusting: half a second before
  // the epoch gives 0 and -500000000, which becomes -1 and 500000000.
  if (now_nanos < 0) {
    now_seconds -= 1;
    now_nanos += 1000000000;
  }
  std::int64_t seconds = now_seconds - timestamp.Unix();
  // A last second that has not fully passed is not counted: from 99.7 to 100.2 the whole seconds
  // differ by 1, yet the result is 0.
  if (now_nanos < timestamp.Nanosecond()) seconds -= 1;
  if (seconds < 60) return "just now";
  if (seconds < 3600) return fmt::format("{}m ago", seconds / 60);
  if (seconds < 86400) return fmt::format("{}h ago", seconds / 3600);
  if (seconds < 2592000) return fmt::format("{}d ago", seconds / 3600 / 24);
  return fmt::format("{:04d}-{:02d}-{:02d}", timestamp.Year(), timestamp.Month(), timestamp.Day());
}

std::string relTime(const korvel::Time& timestamp) { return relTime(timestamp, std::chrono::system_clock::now()); }

// Reads the text left to right with one shared position, which the two helpers advance only when
// they match. Any mismatch yields nullopt. The fields are checked here for digit count only;
// whether they form a real date and time is left to FromCivil.
std::optional<korvel::Time> parseRFC3339(std::string_view text) {
  std::size_t at = 0;
  auto number = [&](std::size_t digits, int& out) {
    if (at + digits > text.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      char c = text[at + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    at += digits;
    return true;
  };
  auto literal = [&](char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!number(4, year) || !literal('-') || !number(2, month) || !literal('-') || !number(2, day) || !literal('T') ||
      !number(2, hour) || !literal(':') || !number(2, minute) || !literal(':') || !number(2, second)) {
    return std::nullopt;
  }
  std::int32_t nanosecond = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t digits = 0;
    std::int32_t scale = 100000000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits past the ninth are consumed but dropped, being finer than a nanosecond. For ".25"
      // the sum is 2 * 100000000 + 5 * 10000000 = 250000000.
      if (digits < 9) {
        nanosecond += (text[at] - '0') * scale;
        scale /= 10;
      }
      ++digits;
      ++at;
    }
    if (digits == 0) return std::nullopt;
  }
  std::int32_t offset = 0;
  if (literal('Z')) {
    offset = 0;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int offset_hours = 0, offset_minutes = 0;
    if (!number(2, offset_hours) || !literal(':') || !number(2, offset_minutes) || offset_hours > 23 ||
        offset_minutes > 59) {
      return std::nullopt;
    }
    // The sign covers hours and minutes together: -05:30 gives -(18000 + 1800) = -19800 seconds.
    offset = sign * (offset_hours * 3600 + offset_minutes * 60);
  } else {
    return std::nullopt;
  }
  // Anything left after the zone makes the whole text invalid.
  if (at != text.size()) return std::nullopt;
  auto time = korvel::Time::FromCivil(year, month, day, hour, minute, second, nanosecond, offset);
  if (!time) return std::nullopt;
  return *time;
}

std::string relTimeFromISO(std::string_view text, std::chrono::system_clock::time_point now) {
  if (text.empty()) return "";
  auto time = parseRFC3339(text);
  // Text that does not parse is shown as it came, so the reader still sees the value.
  if (!time) return std::string(text);
  return relTime(*time, now);
}

std::string relTimeFromISO(std::string_view text) { return relTimeFromISO(text, std::chrono::system_clock::now()); }

}  // namespace output
