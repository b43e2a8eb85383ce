#include "internal/output/list.hpp"

#include <algorithm>
#include <set>
#include <variant>

#include "internal/cmdtree/duration.hpp"
#include "sdk/paging.hpp"
#include "sdk/text.hpp"

namespace output {

using korvel::Value;

namespace {

std::string Dim(const iostreams::IOStreams& io, std::string_view text) {
  if (!io.ColorEnabled()) return std::string(text);
  return fmt::format("\x1b[2m{}\x1b[0m", text);
}

// The cells as a terminal may show them: each one line, sanitised; on a pipe unchanged.
std::vector<Row> cellsFor(const Target& target, const std::vector<Row>& rows) {
  if (!target.IO.IsStdoutTTY()) return rows;
  std::vector<Row> clean;
  clean.reserve(rows.size());
  for (const Row& row : rows) {
    Row& cells = clean.emplace_back();
    for (const std::string& cell : row) cells.push_back(iostreams::SanitizeForTerminal(cell, iostreams::Lines::One));
  }
  return clean;
}

}  // namespace

korvel::Result<void> renderWithDefault(const Target& target, const Payload& payload, std::string_view default_format) {
  KORVEL_TRY(Format format, ParseFormat(target.Format.empty() ? default_format : target.Format));
  return Render(*target.IO.Out, format, payload,
                {WithJQ(std::string(target.JQ)), WithJQFilter(target.Filter), WithPretty(target.IO.IsStdoutTTY()),
                 WithContext(target.Context), WithTerminal(target.IO.IsStdoutTTY()),
                 WithJQMessages({target.IO.ErrOut, target.IO.IsStderrTTY()})});
}

korvel::Result<void> renderTableOrEmpty(const Target& target, const std::vector<std::string>& headers,
                                        const std::vector<Row>& rows, std::string_view empty_message) {
  if (rows.empty()) {
    *target.IO.Out << empty_message << '\n';
    return checkStream(*target.IO.Out);
  }
  return RenderTable(*target.IO.Out, headers, cellsFor(target, rows));
}

korvel::Result<void> renderListForCmd(const cmdtree::Command& command, const Target& target,
                                      const std::vector<Value>& pages, const std::vector<std::string>& headers,
                                      const std::vector<Row>& rows, std::string_view empty_message) {
  auto payload = [&]() -> Payload { return pages.size() == 1 ? Value(pages[0]) : Value(korvel::ValueList(pages)); };
  auto render = [&]() -> korvel::Result<void> {
    if (target.Format.empty()) {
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
        if (!target.JQ.empty()) break;
        auto column = std::find_if(headers.begin(), headers.end(),
                                   [](const std::string& header) { return korvel::EqualFold(header, "id"); });
        if (column == headers.end()) break;
        auto index = static_cast<std::size_t>(column - headers.begin());
        for (const Row& row : cellsFor(target, rows)) {
          if (index < row.size()) out << row[index] << '\n';
        }
        return checkStream(out);
      }
      default: break;
    }
    return renderWithDefault(target, payload(), "json");
  };
  KORVEL_TRY(render());
  maybePrintPaginationHint(command, target, pages);
  return {};
}

void maybePrintPaginationHint(const cmdtree::Command& command, const Target& target, const std::vector<Value>& pages) {
  if (pages.empty() || !target.IO.IsStderrTTY()) return;
  std::string token = nextPageTokenOf(pages.back());
  if (token.empty()) return;
  // The token comes from the service, and the hint goes only to a terminal.
  std::string next = iostreams::SanitizeForTerminal(nextPageCommand(command, token), iostreams::Lines::One);
  std::string hint =
      Dim(target.IO, "more results available; same filters, next page:") + "\n" + Dim(target.IO, "  " + next) + "\n";
  *target.IO.ErrOut << hint;
  target.IO.ErrOut->flush();
}

std::string nextPageCommand(const cmdtree::Command& command, std::string_view token) {
  std::vector<cmdtree::Flag*> flags = command.AvailableFlags();
  std::sort(flags.begin(), flags.end(),
            [](const cmdtree::Flag* a, const cmdtree::Flag* b) { return a->Name() < b->Name(); });
  std::string line = command.CommandPath();
  for (const cmdtree::Flag* flag : flags) {
    if (!flag->Changed() || flag->Name() == "all" || flag->Name() == "page-token") continue;
    std::string text = formatFlagForShell(*flag);
    if (!text.empty()) line += " " + text;
  }
  line += " --page-token " + shellQuote(token);
  return line;
}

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
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string nextPageTokenOf(const Value& page) {
  auto token = page.Find("nextPageToken");
  if (!token || !token->IsString()) return "";
  return std::string(token->AsString());
}

bool paginationDone(std::string_view next_token, bool all, std::int64_t max, std::size_t rows_collected) {
  if (next_token.empty()) return true;
  if (max > 0) return rows_collected >= static_cast<std::size_t>(max);
  return !all;
}

void AddPagingFlags(cmdtree::FlagSet& flags, PagingFlags& values, const PagingHelp& help) {
  flags.Int64(&values.Limit, "limit", 0, 20, "Page size used in each API request (advanced)");
  flags.Int64(&values.Max, "max", 0, 0, help.Max);
  flags.String(&values.PageToken, "page-token", 0, "",
               "Resume from a specific page (cursor from a previous response; advanced — prefer --max)");
  flags.Bool(&values.All, "all", 0, false, "Fetch every page (use --max for a bounded fetch)");
  if (help.SortBy) flags.String(&values.SortBy, "sort-by", 0, "", *help.SortBy);
  flags.String(&values.Sort, "sort", 0, "desc", help.Sort);
}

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

korvel::Value tokenOnlyPage(const std::optional<std::string>& next_page_token) {
  korvel::ValueMap page;
  if (next_page_token) page.emplace("nextPageToken", *next_page_token);
  return Value(std::move(page));
}

ListShows listShows(const Target& target, const std::vector<std::string>& headers) {
  const bool has_id = std::any_of(headers.begin(), headers.end(),
                                  [](const std::string& header) { return korvel::EqualFold(header, "id"); });
  if (target.Format.empty()) return target.JQ.empty() ? ListShows{true, false} : ListShows{false, true};
  auto format = ParseFormat(target.Format);
  // renderListForCmd reports the unknown format; fetch what either path needs.
  if (!format) return {};
  switch (*format) {
    case Format::Table:
    case Format::Markdown: return {true, false};
    case Format::ID:
      if (target.JQ.empty() && has_id) return {true, false};
      return {false, true};
    default: return {false, true};
  }
}

namespace {

// The loop's query and page in the form the library's pager pages through.
struct PagerRequest {
  std::optional<std::string> NextPageToken;
  std::optional<std::int64_t> MaxPageSize;
};
struct PagerPage {
  // The table rows: the pager counts them against --max.
  std::vector<Row> Data;
  std::optional<std::string> NextPageToken;
  Value Page;
};

}  // namespace

korvel::Result<Listing> collectPages(const PagingFlags& flags, const PageFetcher& fetch,
                                     const korvel::Context& context) {
  return collectPages(flags, fetch, context, ListShows{});
}

korvel::Result<Listing> collectPages(const PagingFlags& flags, const PageFetcher& fetch, const korvel::Context& context,
                                     ListShows shows) {
  Listing listing;
  auto list = [&](const korvel::Context&, const PagerRequest& request) -> korvel::Result<PagerPage> {
    PageQuery query;
    query.MaxPageSize = request.MaxPageSize;
    query.PageToken = request.NextPageToken.value_or(std::string());
    // Under --max the rows count against it even where the output shows
    // none, so that the loop stops where it would.
    if (flags.Max > 0) {
      query.RowsWanted = flags.Max - static_cast<std::int64_t>(listing.Rows.size());
    } else if (!shows.Rows) {
      query.RowsWanted = 0;
    }
    query.KeepPage = shows.Pages;
    KORVEL_TRY(FetchedPage page, fetch(query));
    std::string token = nextPageTokenOf(page.Page);
    return PagerPage{std::move(page.Rows), token.empty() ? std::nullopt : std::optional(std::move(token)),
                     std::move(page.Page)};
  };
  PagerRequest first;
  if (!flags.PageToken.empty()) first.NextPageToken = flags.PageToken;
  // Under --max the pager asks for no more rows than are still wanted, so the
  // last page's next-page token continues right after the last row shown.
  if (flags.Limit > 0) {
    first.MaxPageSize = flags.Limit;
  } else if (flags.Max > 0) {
    first.MaxPageSize = flags.Max;
  }
  auto pager = korvel::Paginate(context, list, std::move(first), {.Limit = std::max<std::int64_t>(flags.Max, 0)});
  // One page, unless --all or --max asks for more.
  const bool more = flags.All || flags.Max > 0;
  do {
    auto page = pager.NextPage();
    if (!page) {
      // A failed request leaves a page due; a page token seen before ends the paging.
      if (!pager.HasNextPage()) return korvel::Fail(korvel::Error::Prefix("list", page.error()));
      return korvel::Fail(page.error());
    }
    listing.Pages.push_back(std::move(page->Page));
    if (listing.Rows.empty()) {
      listing.Rows = std::move(page->Data);
    } else {
      for (Row& row : page->Data) listing.Rows.push_back(std::move(row));
    }
  } while (more && pager.HasNextPage());
  listing.Rows = capRowsToMax(std::move(listing.Rows), flags.Max);
  return listing;
}

korvel::Result<void> RunList(const cmdtree::Command& command, const Target& target, const PagingFlags& flags,
                             const ListSpec& spec, const PageFetcher& fetch) {
  KORVEL_TRY(Listing listing, collectPages(flags, fetch, target.Context, listShows(target, spec.Headers)));
  return renderListForCmd(command, target, listing.Pages, spec.Headers, listing.Rows, spec.EmptyMessage);
}

std::string relTime(const korvel::Time& timestamp, std::chrono::system_clock::time_point now) {
  if (timestamp.IsZero()) return "";
  // Whole seconds elapsed, floored; counted in seconds so that timestamps
  // centuries away do not overflow a nanosecond clock.
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  std::int64_t now_seconds = since_epoch / 1000000000;
  std::int64_t now_nanos = since_epoch % 1000000000;
  if (now_nanos < 0) {
    now_seconds -= 1;
    now_nanos += 1000000000;
  }
  std::int64_t seconds = now_seconds - timestamp.Unix();
  if (now_nanos < timestamp.Nanosecond()) seconds -= 1;
  if (seconds < 60) return "just now";
  if (seconds < 3600) return fmt::format("{}m ago", seconds / 60);
  if (seconds < 86400) return fmt::format("{}h ago", seconds / 3600);
  if (seconds < 2592000) return fmt::format("{}d ago", seconds / 3600 / 24);
  return fmt::format("{:04d}-{:02d}-{:02d}", timestamp.Year(), timestamp.Month(), timestamp.Day());
}

std::string relTime(const korvel::Time& timestamp) { return relTime(timestamp, std::chrono::system_clock::now()); }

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
    offset = sign * (offset_hours * 3600 + offset_minutes * 60);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  auto time = korvel::Time::FromCivil(year, month, day, hour, minute, second, nanosecond, offset);
  if (!time) return std::nullopt;
  return *time;
}

std::string relTimeFromISO(std::string_view text, std::chrono::system_clock::time_point now) {
  if (text.empty()) return "";
  auto time = parseRFC3339(text);
  if (!time) return std::string(text);
  return relTime(*time, now);
}

std::string relTimeFromISO(std::string_view text) { return relTimeFromISO(text, std::chrono::system_clock::now()); }

}  // namespace output
