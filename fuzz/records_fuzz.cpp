// The record decoder on arbitrary bytes, through records of every shape:
// reading never crashes, and a record read and written again reads back and
// writes the same text. A list page read under a row limit holds what the
// whole page read at once holds up to that limit.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/core/request_options.hpp"
#include "sdk/internal/codec.hpp"
#include "sdk/internal/record.hpp"

namespace korvel {
namespace {

KORVEL_ENUM(Kind);
KORVEL_RECORD(Point, (none), (X, "x", required, double), (Y, "y", required, double));
KORVEL_RECORD(TableDetails, (type, "table_details"), (RowCount, "rowCount", required, std::int64_t));
KORVEL_RECORD(KeyValueDetails, (type, "key_value_details"));
KORVEL_UNION(Details, (TableDetails, constant_value, TableDetails), (KeyValueDetails, constant_value, KeyValueDetails),
             (EmptyDetails, any_other_object, ValueMap));
KORVEL_RECORD(Block, (object, "block"), (ID, "id", required, std::string),
              (Parent, "parentBlockId", optional, std::optional<std::string>), (Type, "type", required, Kind),
              (Details, "details", required, std::optional<Details>),
              (Polygon, "polygon", required, std::optional<std::vector<Point>>),
              (CreatedAt, "createdAt", optional, std::optional<Time>),
              (Children, "children", optional, std::optional<std::vector<Block>>));
KORVEL_RECORD(FileFromURL, (none), (URL, "url", required, std::string),
              (Name, "name", optional, std::optional<std::string>));
KORVEL_RECORD(FileFromID, (none), (ID, "id", required, std::string));
KORVEL_UNION(File, (FileFromURL, keys("url"), FileFromURL), (FileFromID, keys("id"), FileFromID));
KORVEL_RECORD(ParseStep, (none), (ID, "id", required, std::string), (File, "file", optional, std::optional<File>));
KORVEL_RECORD(Insight, (any_type, "reasoning"), (Content, "content", required, std::string));
KORVEL_OPEN_TAGGED_UNION(Step, (Type, "type"), (Parse, "PARSE", ParseStep), (Insight, "INSIGHT", Insight));
KORVEL_RECORD(Run, (success), (Steps, "steps", required, std::optional<std::vector<std::optional<Step>>>),
              (Count, "count", optional, std::optional<std::int64_t>), (When, "when", required, Time),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>), (Any, "any", optional, Value),
              (Blocks, "blocks", optional, std::map<std::string, Block>));
KORVEL_REQUEST(RunRequest, (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>),
               (Run, "run", required, std::optional<Run>), (Note, form("note"), optional, std::optional<std::string>));

// Members that read almost any object, chosen by the keys that name them.
KORVEL_RECORD(Choice, (none), (ID, "id", required, std::string), (Score, "score", required, double));
KORVEL_RECORD(Segments, (none), (Splits, "splits", required, std::optional<std::vector<Point>>));
KORVEL_RECORD(Values, (none), (Value, "value", required, std::optional<ValueMap>),
              (Metadata, "metadata", required, std::optional<std::map<std::string, Point>>));
KORVEL_UNION(Extraction, (Values, keys("value", "metadata"), Values),
             (Fields, each_value_keys("id", "score"), std::map<std::string, Choice>));
KORVEL_UNION(Output, (Extraction, member_keys, Extraction), (Choice, keys("id", "score"), Choice),
             (Segments, keys("splits"), Segments));

KORVEL_RECORD(Page, (none), (Data, "data", required, std::optional<std::vector<std::optional<Block>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

// Keeps at most `limit` rows that are not null in the page.
class RowLimit final : public core::PageRowReader {
 public:
  explicit RowLimit(std::size_t limit) : limit_(limit) {}
  std::optional<std::size_t> Limit() const override { return limit_; }
  bool TakesRows() const override { return false; }
  void Begin(std::size_t) override {}
  bool Take(internal::Reader&, const void*, bool&) override { std::abort(); }

 private:
  std::size_t limit_;
};

// The page read under a limit (its text cut before parsing where the scan
// can) against the whole page read at once and cut afterwards: wherever the
// whole page reads, the limited one reads the same rows and members.
void LimitedPage(std::string_view text, std::size_t limit) {
  Page whole;
  if (!internal::DecodeJSONBody(std::string(text), internal::DecodeMode::First, internal::kTypeOps<Page>, &whole)) {
    return;
  }
  RowLimit rows(limit);
  Page limited;
  if (!internal::DecodeJSONBody(std::string(text), internal::DecodeMode::First, internal::kTypeOps<Page>, &limited,
                                &rows)) {
    std::abort();
  }
  if (whole.Data) {
    std::size_t kept = 0;
    auto end = whole.Data->begin();
    while (end != whole.Data->end() && kept < limit) {
      if (end->has_value()) ++kept;
      ++end;
    }
    whole.Data->erase(end, whole.Data->end());
  }
  auto expected = whole.MarshalJSON();
  auto got = limited.MarshalJSON();
  if (expected.has_value() != got.has_value() || (expected && *expected != *got)) std::abort();
}

template <class T>
void RoundTrip(std::string_view text) {
  T value;
  if (!value.UnmarshalJSON(text)) return;
  if constexpr (requires { value.String(); }) (void)value.String();
  auto written = value.MarshalJSON();
  if (!written) return;  // a union read as no member, for one, cannot be written
  T again;
  if (!again.UnmarshalJSON(*written)) std::abort();
  auto rewritten = again.MarshalJSON();
  if (!rewritten || *rewritten != *written) std::abort();
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  korvel::RoundTrip<korvel::Block>(text);
  korvel::RoundTrip<korvel::Details>(text);
  korvel::RoundTrip<korvel::File>(text);
  korvel::RoundTrip<korvel::Step>(text);
  korvel::RoundTrip<korvel::Run>(text);
  korvel::RoundTrip<korvel::RunRequest>(text);
  korvel::RoundTrip<korvel::Output>(text);
  korvel::LimitedPage(text, size % 4);
  return 0;
}
