// Decodes one response body into its run record and writes the record back,
// in-process, the way the call path and the command line do:
//   korvel_bench_model parse|extract FILE
// prints one line: kind, body bytes, decode and encode seconds, written bytes,
// and the process's peak resident memory in bytes after decoding and at the end.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "sdk/internal/codec.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/runs.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The body as a transport that knows its length holds it: one buffer with room
// for the reader's padding, so decoding takes it over without a copy.
bool ReadBody(const char* path, std::string& body) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const auto size = static_cast<std::size_t>(in.tellg());
  body.reserve(size + 64);
  body.resize(size);
  in.seekg(0);
  return static_cast<bool>(in.read(body.data(), static_cast<std::streamsize>(size)));
}

std::int64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

template <class Run>
int Measure(std::string_view kind, std::string body) {
  const std::size_t body_size = body.size();
  Run run;
  const auto start = Clock::now();
  auto decoded = korvel::internal::DecodeFirstJSON(std::move(body), run);
  const auto decoded_at = Clock::now();
  if (!decoded) {
    std::fprintf(stderr, "decode: %s\n", decoded.error().Message().c_str());
    return 1;
  }
  const std::int64_t decoded_peak = PeakResidentBytes();
  auto written = run.MarshalJSON();
  const auto written_at = Clock::now();
  if (!written) {
    std::fprintf(stderr, "encode: %s\n", written.error().Message().c_str());
    return 1;
  }
  std::printf("%.*s %zu %.6f %.6f %zu %lld %lld\n", static_cast<int>(kind.size()), kind.data(), body_size,
              Seconds(start, decoded_at), Seconds(decoded_at, written_at), written->size(),
              static_cast<long long>(decoded_peak), static_cast<long long>(PeakResidentBytes()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvel_bench_model parse|extract FILE\n");
    return 2;
  }
  const std::string_view kind = argv[1];
  std::string body;
  if (!ReadBody(argv[2], body)) {
    std::perror(argv[2]);
    return 1;
  }
  if (kind == "parse") return Measure<korvel::ParseRun>(kind, std::move(body));
  if (kind == "extract") return Measure<korvel::ExtractRun>(kind, std::move(body));
  std::fprintf(stderr, "korvel_bench_model: unknown kind %s\n", argv[1]);
  return 2;
}
