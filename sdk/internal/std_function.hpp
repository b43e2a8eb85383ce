#pragma once
// std::function alone: libstdc++ keeps it apart from the rest of
// <functional>, whose searchers bring in hash tables and algorithms that
// every file that includes a header of the SDK would otherwise parse.

#if __has_include(<bits/std_function.h>)
#include <bits/std_function.h>
#else
#include <functional>
#endif
