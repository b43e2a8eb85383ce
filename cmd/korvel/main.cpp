#include "internal/cli/execute.hpp"

#ifdef KORVEL_JEMALLOC
// A large result is millions of small allocations; held in huge pages they
// take a fraction of the page faults, which on some machines are most of the
// time spent printing it. (Read by the allocator before main.)
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
#endif

int main(int argc, char** argv) { return cli::Execute(argc, argv); }
