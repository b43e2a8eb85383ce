// The floor of any filter built on libjq: the page's text handed to libjq
// whole (jv_parse_sized), the filter run on it, each result written compact
// on a line of its own, as `jq -c` writes it. bench/print_list.sh times it
// beside korvel's --jq on the same page.
//   korvel_jq_floor FILTER FILE

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

extern "C" {
#include <jq.h>
#include <jv.h>
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvel_jq_floor FILTER FILE\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary | std::ios::ate);
  const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
  if (size < 0 || size > std::numeric_limits<int>::max()) {
    std::fprintf(stderr, "korvel_jq_floor: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  file.seekg(0);
  if (!file.read(text.data(), size)) {
    std::fprintf(stderr, "korvel_jq_floor: cannot read %s\n", argv[2]);
    return 1;
  }
  jv input = jv_parse_sized(text.data(), static_cast<int>(text.size()));
  std::string().swap(text);
  if (!jv_is_valid(input)) {
    std::fprintf(stderr, "korvel_jq_floor: %s is no JSON\n", argv[2]);
    return 1;
  }
  jq_state* jq = jq_init();
  if (jq == nullptr || !jq_compile(jq, argv[1])) return 1;
  jq_start(jq, input, 0);
  int status = 0;
  for (jv result = jq_next(jq);; result = jq_next(jq)) {
    if (!jv_is_valid(result)) {
      if (jv_invalid_has_msg(jv_copy(result))) {
        jv message = jv_invalid_get_msg(result);
        std::fprintf(stderr, "korvel_jq_floor: %s\n",
                     jv_get_kind(message) == JV_KIND_STRING ? jv_string_value(message) : "error");
        jv_free(message);
        status = 5;
      } else {
        jv_free(result);
      }
      break;
    }
    jv_dumpf(result, stdout, 0);
    std::fputc('\n', stdout);
  }
  jq_teardown(&jq);
  return std::fflush(stdout) == 0 ? status : 1;
}
