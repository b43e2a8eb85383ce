/*
 * Turns a payload into JSON, YAML, raw text or IDs on a stream. The option functions fill one
 * settings record, and Render then takes one of three paths: through a jq filter, straight from a
 * record's encoder, or through the plain value that normalize builds. A record whose encoder
 * reports that direct output would differ is encoded to text and read back first. Stream failures
 * pass through checkStream, which tells a reader that went away from other write errors, so
 * callers can recognise the former by its error detail.
 */
#include "internal/output/output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>

#include <fmt/format.h>

#include "internal/iostreams/iostreams.hpp"
#include "sdk/json_value.hpp"
#include "sdk/text.hpp"

namespace output {

using korvel::Value;

namespace {

// Indexed by the numeric value of Format, so the order here must match the enumerators; a new
// format needs its name at the same position.
constexpr std::string_view kFormatNames[] = {"json", "yaml", "raw", "id", "table", "markdown"};

// The names printed for a value that has no ID.
std::string_view KindName(const Value& value) {
  switch (value.GetKind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int:
    case Value::Kind::Uint:
    case Value::Kind::Double: return "number";
    case Value::Kind::String: return "string";
    case Value::Kind::Array: return "array";
    case Value::Kind::Object: return "object";
  }
  // Reached only when the kind is none of the enumerators above; the switch has no default.
  return "value";
}

}  // namespace

std::string_view FormatName(Format format) { return kFormatNames[static_cast<int>(format)]; }

// Letter case is ignored and empty text means JSON, so "YML" gives YAML and "" gives JSON. The
// error quotes the text as the user typed it, not the lowered copy.
korvel::Result<Format> ParseFormat(std::string_view text) {
  std::string lower = korvel::ToLower(text);
  if (lower.empty() || lower == "json") return Format::JSON;
  if (lower == "yaml" || lower == "yml") return Format::YAML;
  if (lower == "raw") return Format::Raw;
  if (lower == "id") return Format::ID;
  if (lower == "table") return Format::Table;
  if (lower == "markdown" || lower == "md") return Format::Markdown;
  return korvel::Fail(
      fmt::format("unknown output format {} (want one of: json, yaml, raw, id, table, markdown)", korvel::Quote(text)));
}

Option WithJQ(std::string expression) {
  return [expression = std::move(expression)](Options& options) { options.JQ = expression; };
}
// A null filter is allowed: Render then falls back to the expression set by WithJQ.
// renderWithDefault relies on this by passing both.
Option WithJQFilter(std::shared_ptr<const JQFilter> filter) {
  return [filter = std::move(filter)](Options& options) { options.Filter = filter; };
}
Option WithPretty(bool pretty) {
  return [pretty](Options& options) { options.Pretty = pretty; };
}
Option WithContext(korvel::Context context) {
  return [context = std::move(context)](Options& options) { options.Context = context; };
}

Option WithTerminal(bool terminal) {
  return [terminal](Options& options) { options.Terminal = terminal; };
}

Option WithJQMessages(JQMessages messages) {
  return [messages](Options& options) { options.Messages = messages; };
}

// The text is stored unparsed; invalid JSON shows up as an error only when the payload is
// normalized.
Payload Payload::RawJSON(std::string text) {
  Payload payload;
  payload.kind_ = Kind::Raw;
  payload.raw_ = std::move(text);
  return payload;
}

Payload Payload::Filtered(std::shared_ptr<JQInput> input) {
  Payload payload;
  payload.kind_ = Kind::JQ;
  payload.jq_ = std::move(input);
  return payload;
}

namespace {

using korvel::JSONWriter;
using WriteOptions = korvel::JSONWriteOptions;
using WriteFn = korvel::JSONWriteFunction;

// The record's JSON text read back: the one way to the plain value where
// building it directly would differ (JSONWriter::NeedsRoundTrip).
korvel::Result<Value> RoundTrip(WriteFn write) {
  // HTML escaping is off, as in the JSON output paths below. The two error prefixes tell a record
  // that would not encode from text that would not read back.
  JSONWriter writer(WriteOptions{.escape_html = false});
  if (!write(writer)) return korvel::Fail(korvel::Error::Prefix("normalize payload", *writer.error()));
  Value value;
  if (auto read = korvel::FromJSON(writer.text(), value); !read) {
    return korvel::Fail(korvel::Error::Prefix("re-decode payload", read.error()));
  }
  return value;
}

}  // namespace

// The plain value of a payload, whichever kind it is. Only Raw, Encoded and JQ payloads do work
// here; that work is repeated on each call, since nothing is cached in the payload.
korvel::Result<Value> PayloadAccess::Normalize(const Payload& payload) {
  switch (payload.kind_) {
    case Payload::Kind::Null: return Value();
    case Payload::Kind::Value: return payload.value_;
    case Payload::Kind::Raw: {
      Value value;
      if (auto read = korvel::FromJSON(payload.raw_, value); !read) {
        return korvel::Fail(korvel::Error::Prefix("invalid raw JSON payload", read.error()));
      }
      return value;
    }
    case Payload::Kind::Encoded: {
      auto built = korvel::PlainValueOf(payload.write_);
      if (!built) return korvel::Fail(korvel::Error::Prefix("normalize payload", built.error()));
      // Success has two shapes: a value built directly, or an empty optional saying that only the
      // text round trip gives the exact value.
      if (*built) return **std::move(built);
      return RoundTrip(payload.write_);
    }
    case Payload::Kind::JQ: return NormalizeFiltered(*payload.jq_);
  }
  return Value();
}

korvel::Result<Value> normalize(const Payload& payload) { return PayloadAccess::Normalize(payload); }

// The attached ClosedOutput detail identifies this error, not its wording, so IsClosedOutput still
// works if the message changes.
korvel::Error ClosedOutputError() {
  return korvel::Error::WithDetail("write output: broken pipe", std::make_shared<ClosedOutput>());
}

bool IsClosedOutput(const korvel::Error& error) { return error.As<ClosedOutput>() != nullptr; }

namespace {

// Whether the stream is the process's standard output and its pipe has no
// reader left. Asked when the failed write's errno may be stale.
bool StdoutReaderGone(const std::ostream& out) {
  // Compared by address: another stream need not be backed by descriptor 1, so polling it would
  // say nothing about that stream.
  if (&out != &std::cout) return false;
  pollfd descriptor{.fd = STDOUT_FILENO, .events = POLLOUT, .revents = 0};
  // The zero timeout makes this a query that never waits. On Linux, POLLERR on a pipe's write end
  // means that the read end is closed.
  return poll(&descriptor, 1, 0) == 1 && (descriptor.revents & POLLERR) != 0;
}

}  // namespace

// Flushes before testing, because a buffered write can look successful until its bytes reach the
// descriptor. Callers use it after writing, so that a failure becomes an error rather than lost
// output.
korvel::Result<void> checkStream(std::ostream& out) {
  out.flush();
  if (out.good()) return {};
  // Read at once: errno still holds the failed write's reason.
  int reason = errno;
  // The saved reason is tested first; the poll in StdoutReaderGone may itself change errno.
  if (reason == EPIPE || StdoutReaderGone(out)) return korvel::Fail(ClosedOutputError());
  return korvel::Fail(fmt::format("write output: {}", reason != 0 ? std::strerror(reason) : "stream failed"));
}

// The returned function holds a reference to the stream, which must outlive it. It does not flush
// on success, so a caller still needs checkStream after the last chunk.
std::function<korvel::Result<void>(std::string_view chunk)> chunkWriter(std::ostream& out) {
  return [&out](std::string_view chunk) -> korvel::Result<void> {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out) return checkStream(out);
    return {};
  };
}

korvel::Result<void> Render(std::ostream& out, Format format, const Payload& payload,
                            std::initializer_list<Option> options) {
  return Render(out, format, payload, std::vector<Option>(options));
}

namespace {

// A result this large or larger is checked whole before its first byte is
// written, then written as it is encoded; a smaller one is written at once.
constexpr std::size_t kWholeResult = std::size_t{1} << 20;

// The two outcomes that are not errors. NeedsRoundTrip promises that nothing has reached the
// stream, so the caller may start again by another route.
enum class Document { Written, NeedsRoundTrip };

// Writes one JSON document and a line break. A value that cannot be written
// writes nothing: its error is returned with the prefix (when one is given);
// an error of the stream is returned as it is. A plain writer may find that
// only the text round trip gives the value exactly (nothing is written then).
korvel::Result<Document> writeDocument(std::ostream& out, WriteFn write, WriteOptions options,
                                       std::string_view prefix) {
  // `write` may run three times here: into a buffer, as a check, then to the stream. It must
  // therefore produce the same output on every call.
  auto failed = [prefix](const korvel::Error& error) {
    return korvel::Fail(prefix.empty() ? error : korvel::Error::Prefix(prefix, error));
  };
  JSONWriter whole(options);
  bool large = false;
  // The sink is a size alarm: at 1048576 bytes (1 << 20) it sets `large` and refuses the chunk,
  // which stops the encoding. A failed write with `large` still false is thus a real encoding
  // error.
  whole.SetSink(
      [&large](std::string_view) {
        large = true;
        return false;
      },
      kWholeResult);
  if (write(whole)) {
    if (whole.NeedsRoundTrip()) return Document::NeedsRoundTrip;
    out.write(whole.text().data(), static_cast<std::streamsize>(whole.text().size()));
    out << '\n';
    KORVEL_TRY(checkStream(out));
    return Document::Written;
  }
  if (!large) return failed(*whole.error());
  // Drops the partial text, so that it is not held during the two passes below.
  whole = JSONWriter();

  // The checking pass never touches `out`. It finds an encoding error or the need for a round trip
  // while it is still possible to write nothing.
  korvel::NoJSONEvents nothing;
  JSONWriter check(options, nothing);
  if (!write(check)) return failed(*check.error());
  if (options.plain && check.NeedsRoundTrip()) return Document::NeedsRoundTrip;

  JSONWriter streamed(options);
  streamed.SetSink([&out](std::string_view chunk) {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return out.good();
  });
  // Flush hands the sink what is still buffered; without it the end of the document would be
  // missing.
  if (!write(streamed) || !streamed.Flush()) {
    // `stopped` separates a sink that refused a chunk, a stream failure, from an encoder error.
    // The plain message covers a stream that reports no failure when asked again.
    if (streamed.stopped()) {
      KORVEL_TRY(checkStream(out));
      return korvel::Fail("write output: stream failed");
    }
    return failed(*streamed.error());
  }
  out << '\n';
  KORVEL_TRY(checkStream(out));
  return Document::Written;
}

// On a terminal the C1 and bidirectional controls are escaped too: the text
// reads back the same, and the terminal neither obeys nor reorders by them.
korvel::Result<void> writeValueDocument(std::ostream& out, const Value& value, bool pretty, bool terminal) {
  auto write = [&value](JSONWriter& writer) { return korvel::EncodeJSON(writer, value); };
  KORVEL_TRY(writeDocument(
      out, write, WriteOptions{.escape_html = false, .indent = pretty ? 2 : 0, .escape_controls = terminal}, {}));
  return {};
}

// A record's JSON output straight from its fields: what writing the plain
// value that normalize gives would write.
korvel::Result<void> writeEncodedJSON(std::ostream& out, WriteFn write, bool pretty, bool terminal) {
  KORVEL_TRY(
      Document done,
      writeDocument(
          out, write,
          WriteOptions{.escape_html = false, .indent = pretty ? 2 : 0, .plain = true, .escape_controls = terminal},
          "normalize payload"));
  if (done == Document::Written) return {};
  // Nothing has been written at this point, so the document starts afresh from the value read
  // back.
  KORVEL_TRY(Value value, RoundTrip(write));
  return writeValueDocument(out, value, pretty, terminal);
}

}  // namespace

korvel::Result<void> Render(std::ostream& out, Format format, const Payload& payload,
                            const std::vector<Option>& options) {
  Options settings;
  // Applied in order, so a later option overrides an earlier one that sets the same field.
  for (const Option& option : options) option(settings);
  if (format == Format::Table) return korvel::Fail("table format requires RenderTable, not Render");
  if (format == Format::Markdown) {
    return korvel::Fail(fmt::format("unsupported format {}", korvel::Quote(FormatName(format))));
  }
  // A compiled filter wins over an expression. Either may yield any number of results, and each is
  // rendered as its own value.
  if (settings.Filter) {
    KORVEL_TRY(std::vector<Value> results, settings.Filter->Run(payload, settings.Context, settings.Messages));
    return renderValues(out, format, results, settings);
  }
  if (!settings.JQ.empty()) {
    KORVEL_TRY(std::shared_ptr<const JQFilter> filter, JQFilter::Compile(settings.JQ));
    KORVEL_TRY(std::vector<Value> results, filter->Run(payload, settings.Context, settings.Messages));
    return renderValues(out, format, results, settings);
  }
  // JSON and YAML can be written from the record without building its value; raw and ID output
  // need the value and go on to normalize.
  if (const auto* write = PayloadAccess::Encoded(payload)) {
    if (format == Format::JSON) return writeEncodedJSON(out, *write, settings.Pretty, settings.Terminal);
    if (format == Format::YAML) {
      KORVEL_TRY(bool written, writeEncodedYAML(out, *write));
      // False falls through to the normalized value, so it has to mean that nothing was written,
      // or the output would appear twice.
      if (written) return {};
    }
  }
  KORVEL_TRY(Value value, normalize(payload));
  return renderValues(out, format, {std::move(value)}, settings);
}

// Indentation and control escaping both follow standard output being a terminal, while jq messages
// follow standard error, so redirecting one leaves the other's style alone.
korvel::Result<void> renderWithDefault(const Target& target, const Payload& payload, std::string_view default_format) {
  KORVEL_TRY(Format format, ParseFormat(target.Format.empty() ? default_format : target.Format));
  return Render(*target.IO.Out, format, payload,
                {WithJQ(std::string(target.JQ)), WithJQFilter(target.Filter), WithPretty(target.IO.IsStdoutTTY()),
                 WithContext(target.Context), WithTerminal(target.IO.IsStdoutTTY()),
                 WithJQMessages({target.IO.ErrOut, target.IO.IsStderrTTY()})});
}

korvel::Result<void> renderValues(std::ostream& out, Format format, const std::vector<Value>& values,
                                  const Options& options) {
  switch (format) {
    case Format::JSON: return writeJSON(out, values, options.Pretty, options.Terminal);
    case Format::YAML: return writeYAML(out, values);
    case Format::Raw: return writeRaw(out, values, options.Terminal);
    case Format::ID: return writeIDs(out, values, options.Terminal);
    default: return korvel::Fail(fmt::format("unsupported format {}", korvel::Quote(FormatName(format))));
  }
}

// Each value is a separate document with its own line break, not an element of an array: three
// filter results print three documents, and none prints nothing.
korvel::Result<void> writeJSON(std::ostream& out, const std::vector<Value>& values, bool pretty, bool terminal) {
  for (const Value& value : values) KORVEL_TRY(writeValueDocument(out, value, pretty, terminal));
  return checkStream(out);
}

// Strings print without quotes, nulls are skipped and the rest is compact JSON: "a", null, {"x":1}
// gives the two lines a and {"x":1}.
korvel::Result<void> writeRaw(std::ostream& out, const std::vector<Value>& values, bool terminal) {
  for (const Value& value : values) {
    if (value.IsNull()) continue;
    if (value.IsString()) {
      out << (terminal ? iostreams::SanitizeForTerminal(value.AsString()) : value.AsString()) << '\n';
      continue;
    }
    KORVEL_TRY(writeValueDocument(out, value, false, terminal));
  }
  return checkStream(out);
}

// A string counts as its own ID, and an object must have a string "id". An object such as {"id":
// 7} is refused with "got object", and a null with "got null".
korvel::Result<void> writeIDs(std::ostream& out, const std::vector<Value>& values, bool terminal) {
  for (const Value& value : values) {
    std::optional<Value> id;
    if (value.IsString()) {
      id = value;
    } else if (value.IsObject()) {
      id = value.Find("id");
      if (id && !id->IsString()) id.reset();
    }
    // Stops at the first value without an ID. The stream is checked before the refusal, so a
    // failed write is reported in preference to the missing ID.
    if (!id) {
      // What came before stays written.
      KORVEL_TRY(checkStream(out));
      return korvel::Fail(fmt::format("--output id requires payload with an 'id' field; got {}", KindName(value)));
    }
    const std::string_view text = id->AsString();
    out << (terminal ? iostreams::SanitizeForTerminal(text, iostreams::Lines::One) : text) << '\n';
  }
  return checkStream(out);
}

}  // namespace output
