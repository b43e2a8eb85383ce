// Decoding and encoding speed of the record codec on a synthetic, record-heavy
// body shaped like a parse run's output (chunks of block trees with outlines,
// boxes, details unions and metadata).
//
//   korvel_codec_bench                      Google Benchmark runs
//   korvel_codec_bench --generate MB FILE   writes a body of about MB megabytes
//   korvel_codec_bench --roundtrip FILE     decodes and encodes it once, printing seconds

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sdk/internal/codec.hpp"
#include "sdk/internal/record.hpp"

namespace korvel {
namespace {

// Builds a synthetic JSON body, then measures how fast the codec turns it into records and back.
// The record and union declarations mirror the shape that AppendBlock and MakeBody write by hand,
// so a member changed on one side has to be changed on the other. The three benchmarks share one
// cached body, two of them decoding it and one encoding the records it yields. Generate writes
// such a body to a file, and RoundTrip times a single decode and encode of a file's contents.
KORVEL_ENUM(BlockType);
KORVEL_RECORD(BenchPoint, (none), (X, "x", required, double), (Y, "y", required, double));
KORVEL_RECORD(BenchBox, (none), (Left, "left", optional, std::optional<double>),
              (Top, "top", optional, std::optional<double>), (Right, "right", optional, std::optional<double>),
              (Bottom, "bottom", optional, std::optional<double>));
KORVEL_RECORD(BenchPage, (none), (Number, "number", required, std::int64_t),
              (Width, "width", optional, std::optional<double>), (Height, "height", optional, std::optional<double>));
KORVEL_RECORD(BenchBlockMetadata, (none), (Page, "page", optional, std::optional<BenchPage>),
              (TextDirection, "textDirection", optional, std::optional<std::string>));
KORVEL_RECORD(BenchTableDetails, (type, "table_details"), (RowCount, "rowCount", required, std::int64_t),
              (ColumnCount, "columnCount", required, std::int64_t));
KORVEL_RECORD(BenchFigureDetails, (type, "figure_details"),
              (ImageURL, "imageUrl", optional, std::optional<std::string>));
// The first two alternatives are told apart by the constant "type" of their records; an object
// with neither constant, such as the "note" and "score" one AppendBlock writes, is left for the
// ValueMap.
KORVEL_UNION(BenchDetails, (TableDetails, constant_value, BenchTableDetails),
             (FigureDetails, constant_value, BenchFigureDetails), (EmptyBlockDetails, any_other_object, ValueMap));
// Children holds the record's own type, which is how block trees nest. Details is required yet
// optional-typed, matching a body that writes the key in every block but often with null.
KORVEL_RECORD(BenchBlock, (object, "block"), (ID, "id", required, std::string),
              (ParentBlockID, "parentBlockId", optional, std::optional<std::string>),
              (Type, "type", required, BlockType), (Content, "content", required, std::string),
              (Details, "details", required, std::optional<BenchDetails>),
              (Metadata, "metadata", required, std::optional<BenchBlockMetadata>),
              (Polygon, "polygon", required, std::optional<std::vector<BenchPoint>>),
              (BoundingBox, "boundingBox", required, std::optional<BenchBox>),
              (Children, "children", optional, std::optional<std::vector<BenchBlock>>));
KORVEL_RECORD(BenchChunk, (object, "chunk"), (Type, "type", required, std::string),
              (Content, "content", required, std::string),
              (Blocks, "blocks", required, std::optional<std::vector<BenchBlock>>));
KORVEL_RECORD(BenchOutput, (none), (Chunks, "chunks", required, std::optional<std::vector<BenchChunk>>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

void AppendBlock(std::ostringstream& out, int chunk, int block, int depth) {
  // The depth ends the id because child numbers overlap top-level ones: the first child of block 3
  // is blk_0_30_1, while top-level block 30 is blk_0_30_0.
  out << R"({"object":"block","id":"blk_)" << chunk << '_' << block << '_' << depth << R"(","type":"text",)"
      << R"("content":"Line )" << block << R"( of the invoice: 3 x Widget \u00e0 12.50 EUR, total <37.50>",)";
  // Fives are tested before sevens, so 0 and 35 get table details and, among top-level blocks,
  // only 7, 14, 21 and 28 get the free-form object.
  if (block % 5 == 0) {
    out << R"("details":{"type":"table_details","rowCount":)" << block << R"(,"columnCount":4},)";
  } else if (block % 7 == 0) {
    out << R"("details":{"note":"free form","score":0.5},)";
  } else {
    out << R"("details":null,)";
  }
  out << R"("metadata":{"page":{"number":)" << chunk + 1
      << R"(,"width":612.0,"height":792.0},"textDirection":"ltr"},"polygon":[)";
  // The stream's default six significant digits are enough here: the largest block number is 39 *
  // 10 + 1 = 391, giving y = 491.125.
  for (int p = 0; p < 4; ++p) out << (p ? "," : "") << R"({"x":)" << 72.25 + p << R"(,"y":)" << 100.125 + block << '}';
  // "confidence" is not declared in BenchBlock, so decoding also meets an undeclared member in
  // each block.
  out << R"(],"boundingBox":{"left":72.25,"top":100.125,"right":540.5,"bottom":112.75},"confidence":0.987)";
  // The depth test is what stops the recursion: block 0's first child is numbered 0 again and
  // would otherwise nest forever. With 40 top-level blocks, 14 have two children, making 68 blocks
  // a chunk.
  if (depth < 1 && block % 3 == 0) {
    out << R"(,"children":[)";
    for (int c = 0; c < 2; ++c) {
      if (c) out << ',';
      AppendBlock(out, chunk, block * 10 + c, depth + 1);
    }
    out << ']';
  }
  out << '}';
}

std::string MakeBody(std::size_t bytes) {
  std::ostringstream out;
  out << R"({"chunks":[)";
  // Size is checked only between chunks, so the body runs past the target by up to one chunk plus
  // the closing text, and a target of 0 gives an empty list.
  for (int chunk = 0; static_cast<std::size_t>(out.tellp()) < bytes; ++chunk) {
    if (chunk) out << ',';
    out << R"({"object":"chunk","type":"page","content":"Page )" << chunk << R"(","blocks":[)";
    for (int block = 0; block < 40; ++block) {
      if (block) out << ',';
      AppendBlock(out, chunk, block, 0);
    }
    out << "]}";
  }
  out << R"(],"metadata":{"source":"bench","pages":12345678901234}})";
  return out.str();
}

const std::string& Body() {
  // Built on the first call, 8,388,608 bytes or slightly more. The benchmarks call this before
  // their loops, so generation is not timed.
  static const std::string body = MakeBody(std::size_t{8} << 20);
  return body;
}

void BM_Decode(benchmark::State& state) {
  const std::string& body = Body();
  for (auto _ : state) {
    // Declared inside the loop so that each iteration fills a fresh record; its destruction is
    // therefore part of the measured time.
    BenchOutput out;
    auto r = internal::DecodeFirstJSON(body, out);
    if (!r) state.SkipWithError(r.error().Message().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
  const std::string& body = Body();
  BenchOutput out;
  // Decoding happens once, outside the timing. An error set before the loop makes the loop run no
  // iterations.
  if (!internal::DecodeFirstJSON(body, out)) state.SkipWithError("decode failed");
  for (auto _ : state) {
    auto text = out.MarshalJSON();
    benchmark::DoNotOptimize(text);
  }
  // Counts the input body's bytes, not the encoded text's, so the rate is directly comparable with
  // BM_Decode.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_DecodeValue(benchmark::State& state) {
  const std::string& body = Body();
  for (auto _ : state) {
    // Decodes the same body into the generic Value, showing what the typed records cost or save
    // against it.
    Value v;
    auto r = internal::DecodeFirstJSON(body, v);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeValue)->Unit(benchmark::kMillisecond);

int Generate(std::size_t megabytes, const char* path) {
  std::ofstream(path, std::ios::binary) << MakeBody(megabytes << 20);
  return 0;
}

// Resident memory in megabytes.
long ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  // The second statm field counts resident pages, taken as 4 KiB each; division truncates, so
  // 25,700 pages print as 100. If the file cannot be read, the result is 0.
  return resident * 4096 / 1048576;
}

int RoundTrip(const char* path) {
  // Read as a response body arrives: with room for the reader's padding, so
  // decoding takes the buffer over without a copy.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string body;
  body.reserve(static_cast<std::size_t>(in.tellg()) + 64);
  body.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(body.data(), static_cast<std::streamsize>(body.size()));
  // Taken now because body is moved into the decoder below and its size can't be relied on
  // afterwards.
  const std::size_t size = body.size();
  auto start = std::chrono::steady_clock::now();
  std::size_t written = 0;
  {
    // This scope ends before the clock is read again, so freeing the records and the encoded text
    // counts towards the seconds.
    BenchOutput out;
    auto r = internal::DecodeFirstJSON(std::move(body), out);
    if (!r) {
      std::cerr << r.error().Message() << "\n";
      return 1;
    }
    // Memory figures go to stderr, leaving stdout with just the line of seconds, bytes read and
    // bytes written.
    std::fprintf(stderr, "resident after decoding: %ld MB\n", ResidentMB());
    auto text = out.MarshalJSON();
    if (!text) {
      std::cerr << text.error().Message() << "\n";
      return 1;
    }
    std::fprintf(stderr, "resident after encoding: %ld MB\n", ResidentMB());
    written = text->size();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %zu %zu\n", seconds, size, written);
  return 0;
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  // Both modes need their exact argument count; anything else falls through to Google Benchmark's
  // own flag parsing.
  if (argc == 4 && std::string(argv[1]) == "--generate") return korvel::Generate(std::stoul(argv[2]), argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--roundtrip") return korvel::RoundTrip(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
