// The terminal view of markdown on arbitrary documents: it never crashes,
// recurses no deeper than a small stack allows, writes no escape sequence but
// its own colours and no control, C1 or bidirectional character, and stays
// within a small multiple of the document's size.

#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/markdown/markdown.hpp"

namespace {

// Documents beyond this say nothing new to the fuzzer and slow it down.
constexpr std::size_t kMaxDocument = 64 * 1024;
// The renderer's stack: a recursion that followed the document's nesting
// would overflow it long before the largest document's depth.
constexpr std::size_t kStackBytes = std::size_t{1} << 20;

void checkTerminalText(std::string_view text, std::size_t document_size) {
  if (text.size() > 16 * document_size + 4096) std::abort();
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0x1b) {
      // Only "ESC [ digits and semicolons m".
      std::size_t end = i + 2;
      if (i + 1 >= text.size() || text[i + 1] != '[') std::abort();
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
      if (end >= text.size() || text[end] != 'm') std::abort();
      i = end;
      continue;
    }
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) std::abort();
    if (byte == 0xc2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) std::abort();
    }
    if (byte == 0xe2 && i + 2 < text.size()) {
      auto second = static_cast<unsigned char>(text[i + 1]);
      auto third = static_cast<unsigned char>(text[i + 2]);
      if ((second == 0x80 && third >= 0xaa && third <= 0xae) || (second == 0x81 && third >= 0xa6 && third <= 0xa9)) {
        std::abort();
      }
    }
  }
}

struct Job {
  std::string_view document;
};

void* renderOnSmallStack(void* data) {
  const Job& job = *static_cast<const Job*>(data);
  const markdown::Options layouts[] = {{.Width = 80, .Style = markdown::Background::Dark},
                                       {.Width = 1, .Style = markdown::Background::Dark},
                                       {.Width = 40, .Style = markdown::Background::Light}};
  for (const markdown::Options& layout : layouts) {
    auto rendered = markdown::Render(job.document, layout);
    if (!rendered) std::abort();
    checkTerminalText(*rendered, job.document.size());
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxDocument) return 0;
  Job job{std::string_view(reinterpret_cast<const char*>(data), size)};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, renderOnSmallStack, &job) != 0) std::abort();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return 0;
}
