#pragma once
// The output module: one payload printed in a chosen mode (JSON, YAML, raw
// text, bare IDs), optionally through a jq filter, and the table writers; a
// command's one record on its target (renderWithDefault). It knows nothing of
// commands.

#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sdk/context.hpp"
#include "sdk/error.hpp"
#include "sdk/json.hpp"
#include "sdk/value.hpp"

namespace iostreams {
struct IOStreams;
}

namespace output {

// The text of an output mode.
enum class Format { JSON, YAML, Raw, ID, Table, Markdown };

// "json", "yaml", "raw", "id", "table", "markdown".
std::string_view FormatName(Format format);

// Any case; "" and "json", "yaml" and "yml", "markdown" and "md" are accepted.
korvel::Result<Format> ParseFormat(std::string_view text);

class Payload;
class JQInput;

// Where a filter's debug messages go: standard error, as jq writes them
// (["DEBUG:",value], one line each); nowhere without a stream. On a terminal
// the controls inside their texts are escaped as JSON output's are.
struct JQMessages {
  std::ostream* Out = nullptr;
  bool Terminal = false;
};

// A --jq expression compiled once, before a command sends anything, and run on
// each value it prints. Numbers pass through jq as doubles. One thread at a time.
class JQFilter {
 public:
  // "parse --jq: ..." when the expression does not compile.
  static korvel::Result<std::shared_ptr<const JQFilter>> Compile(std::string_view expression);
  ~JQFilter();
  JQFilter(const JQFilter&) = delete;
  JQFilter& operator=(const JQFilter&) = delete;

  // Every result of the filter on the input, in order. A filter that runs
  // long, even one that never ends, returns the context's error as soon as
  // the context ends; the filter cannot run again after that.
  // The filter has no further inputs: `input` fails with jq's "No more
  // inputs" and `inputs` yields nothing.
  korvel::Result<std::vector<korvel::Value>> Run(const korvel::Value& input, const korvel::Context& context,
                                                 const JQMessages& messages = {}) const;
  // The same on a payload, normalised on the way: a record reaches jq straight
  // from its fields, without a generic value or text between.
  korvel::Result<std::vector<korvel::Value>> Run(const Payload& input, const korvel::Context& context,
                                                 const JQMessages& messages = {}) const;
  // Whether the filter only reads a path (`.`, then steps `.name`, `[N]` and
  // `[]`, as in `.data[0].id` or `.data[].id`). Such a filter is answered
  // from the value itself wherever jq would give the same: numbers made
  // doubles as jq makes them; anything jq would fail on goes to jq.
  bool IsPath() const;

 private:
  struct State;
  explicit JQFilter(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// The input of a filter made as a list's pages are read: each row goes into
// jq's own value as it is read, from the row's JSON form, so that the filter
// sees what -o json prints of the pages and neither their text nor a value of
// ours is held beside it. One page is the input as it is, several an array.
class JQInput {
 public:
  JQInput();
  ~JQInput();
  JQInput(const JQInput&) = delete;
  JQInput& operator=(const JQInput&) = delete;

  // A page's "data" begins: the rows added so far are not the page's.
  void BeginRows();
  // Adds one row (null for a null row); false once a row cannot be added
  // (EndPage tells why).
  bool AddRow(korvel::JSONWriteFunction write_row);
  // Ends a page: `head`, the page as read without its rows, with the rows
  // as its "data" (when it has rows or a "data" member).
  korvel::Result<void> EndPage(const korvel::Value& head);

 private:
  friend class JQFilter;
  friend struct PayloadAccess;
  struct State;
  std::unique_ptr<State> state_;
};

struct Options {
  // The jq expression; empty means none. A compiled filter, when given, is used instead.
  std::string JQ;
  std::shared_ptr<const JQFilter> Filter;
  bool Pretty = true;
  // A filter that runs long stops with the context.
  korvel::Context Context = korvel::Context::Background();
  // The stream is a terminal: raw texts and IDs go through the sanitiser, and
  // JSON escapes the controls a terminal would act on.
  bool Terminal = false;
  // Where the filter's debug messages go.
  JQMessages Messages;
};
using Option = std::function<void(Options&)>;
Option WithJQ(std::string expression);
Option WithJQFilter(std::shared_ptr<const JQFilter> filter);
Option WithPretty(bool pretty);
Option WithContext(korvel::Context context);
Option WithTerminal(bool terminal);
Option WithJQMessages(JQMessages messages);

// What Render prints: nothing (null), a generic value, raw JSON text, or any
// value with a JSON form of the library. A payload made from a record refers
// to it: it is meant to be passed straight to a render call.
class Payload {
 public:
  Payload() = default;
  Payload(std::nullptr_t) {}
  Payload(korvel::Value value) : kind_(Kind::Value), value_(std::move(value)) {}
  Payload(std::string text) : Payload(korvel::Value(std::move(text))) {}
  Payload(const char* text) : Payload(korvel::Value(text)) {}
  template <korvel::JSONEncodable T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, korvel::Value> &&
             !std::is_same_v<std::remove_cvref_t<T>, std::string>)
  Payload(const T& value)
      : kind_(Kind::Encoded),
        write_([&value](korvel::JSONWriter& writer) { return korvel::EncodeJSON(writer, value); }) {}

  // JSON text, parsed when the payload is normalised.
  static Payload RawJSON(std::string text);
  // Pages already in jq's own value; a filter takes the value over, so the
  // payload is for one render call.
  static Payload Filtered(std::shared_ptr<JQInput> input);

 private:
  friend struct PayloadAccess;
  enum class Kind { Null, Value, Raw, Encoded, JQ };
  Kind kind_ = Kind::Null;
  korvel::Value value_;
  std::string raw_;
  std::shared_ptr<JQInput> jq_;
  // Writes the value by its JSON rules.
  std::function<bool(korvel::JSONWriter&)> write_;
};

// What the output module's own steps see of a payload.
struct PayloadAccess {
  // A value with a JSON form of the library, and how to write it.
  static const std::function<bool(korvel::JSONWriter&)>* Encoded(const Payload& payload) {
    return payload.kind_ == Payload::Kind::Encoded ? &payload.write_ : nullptr;
  }
  static korvel::Result<korvel::Value> Normalize(const Payload& payload);
  // Pages in jq's value, or null.
  static JQInput* Filtered(const Payload& payload) {
    return payload.kind_ == Payload::Kind::JQ ? payload.jq_.get() : nullptr;
  }
  // The plain value of pages in jq's value (JQInput).
  static korvel::Result<korvel::Value> NormalizeFiltered(JQInput& input);
};

// The payload as a plain value: a record as exactly what its JSON form writes,
// read back with integers exact (doubles only where the JSON had a fraction or
// an exponent).
korvel::Result<korvel::Value> normalize(const Payload& payload);

// Prints the payload; the table and markdown formats are refused (they need
// RenderTable and RenderMarkdownTable).
korvel::Result<void> Render(std::ostream& out, Format format, const Payload& payload,
                            std::initializer_list<Option> options = {});
korvel::Result<void> Render(std::ostream& out, Format format, const Payload& payload,
                            const std::vector<Option>& options);

// The steps of Render, each on values already normalised.
korvel::Result<void> renderValues(std::ostream& out, Format format, const std::vector<korvel::Value>& values,
                                  const Options& options);
// On a terminal the C1 and bidirectional controls inside texts are written as
// \u escapes; elsewhere the text is exact.
korvel::Result<void> writeJSON(std::ostream& out, const std::vector<korvel::Value>& values, bool pretty,
                               bool terminal = false);
korvel::Result<void> writeYAML(std::ostream& out, const std::vector<korvel::Value>& values);
// A record's YAML straight from its fields, what writeYAML of its plain value
// writes; checked first, as JSON output is, so that no error follows the
// first byte. False, with nothing written, where only the plain value gives
// it exactly (members out of key order, keys that are no valid UTF-8).
korvel::Result<bool> writeEncodedYAML(std::ostream& out, korvel::JSONWriteFunction write);
// On a terminal the texts and IDs pass through iostreams::SanitizeForTerminal.
korvel::Result<void> writeRaw(std::ostream& out, const std::vector<korvel::Value>& values, bool terminal = false);
korvel::Result<void> writeIDs(std::ostream& out, const std::vector<korvel::Value>& values, bool terminal = false);
// JQFilter::Compile, then Run.
korvel::Result<std::vector<korvel::Value>> applyJQ(std::string_view expression, const korvel::Value& input,
                                                   const korvel::Context& context);
korvel::Result<std::vector<korvel::Value>> applyJQ(std::string_view expression, const Payload& input,
                                                   const korvel::Context& context);

// One YAML document (two-space indentation, keys sorted) without separator.
std::string YAMLDocument(const korvel::Value& value);

// Where a command's result goes: the streams with their terminal flags, the
// --output text (empty: the command's default) and the --jq expression.
struct Target {
  const iostreams::IOStreams& IO;
  std::string_view Format;
  std::string_view JQ;
  korvel::Context Context = korvel::Context::Background();
  // The --jq expression compiled before the command sent anything; null: JQ is compiled when printing.
  std::shared_ptr<const JQFilter> Filter;
};

// One record or other value on standard output, in the --output mode or else
// the default format; JSON is indented only on a terminal.
korvel::Result<void> renderWithDefault(const Target& target, const Payload& payload, std::string_view default_format);

// The cells of one line of a table, in the order of its headers.
using TableRow = std::vector<std::string>;

// Aligned columns: headers upper-cased, each column as wide as its widest
// cell plus two blanks, the last cell of a line not filled. Widths are
// display widths, so wide and combining characters keep columns aligned.
korvel::Result<void> RenderTable(std::ostream& out, const std::vector<std::string>& headers,
                                 const std::vector<TableRow>& rows);
// "| A | B |", "| --- | --- |", then one "| a | b |" line per row; cells as they are.
korvel::Result<void> RenderMarkdownTable(std::ostream& out, const std::vector<std::string>& headers,
                                         const std::vector<TableRow>& rows);

// The display width of a UTF-8 text: wide characters count two columns,
// combining marks none, every other character (controls too) one.
std::size_t displayWidth(std::string_view text);

// A table cell longer than 40 bytes: its first 39 bytes, shortened to the
// last whole UTF-8 character, followed by "…".
std::string truncate(std::string_view text);

// A write error of the stream, as an error value: flushes, then reports a
// failed stream. A reader that went away (EPIPE) gives ClosedOutputError.
korvel::Result<void> checkStream(std::ostream& out);

// Writes each chunk of a stream of bytes (a download) to the stream, failing
// as checkStream does: a reader that went away mid-stream ends the command
// quietly too.
std::function<korvel::Result<void>(std::string_view chunk)> chunkWriter(std::ostream& out);

// The reader of standard output is gone (korvel ... | head -1): the command
// ends quietly with status 141, as a filter ended by SIGPIPE does.
struct ClosedOutput final : korvel::ErrorDetail {};
korvel::Error ClosedOutputError();
bool IsClosedOutput(const korvel::Error& error);

}  // namespace output
