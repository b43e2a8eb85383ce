// The program's allocator settings, read by jemalloc before main. A large
// result is millions of small allocations; held in huge pages they take a
// fraction of the page faults, which on some machines are most of the time
// spent printing it.
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
