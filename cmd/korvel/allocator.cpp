// The program's allocator settings, read by jemalloc before main.
//
// thp:always: a large result is millions of small allocations; held in huge
// pages they take a fraction of the page faults, which on some machines are
// most of the time spent printing it.
//
// narenas:1: every thread allocates from the one arena. The heavy work is on
// one thread, and a batch's upload workers, which may be many, spend their
// time waiting on the network; an arena each would hold huge pages each, some
// 4 MB a worker.
#include <cstddef>

extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:auto,narenas:1";

int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen);

// An upload worker frees what it allocates to the arena rather than keeping a
// thread cache of it: each cache holds pages of its own, and the workers'
// caches would be most of a batch's memory.
void korvel_worker_thread_starts() {
  bool enabled = false;
  mallctl("thread.tcache.enabled", nullptr, nullptr, &enabled, sizeof enabled);
}
}
