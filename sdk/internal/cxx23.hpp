#pragma once
// The SDK is C++23 against the C++ library of g++. In an older language mode
// a compiler would meet it as dozens of errors deep inside these headers, and
// a program built against another standard library would link types of the
// same names but other layouts, so whichever SDK header a program includes
// first stops the compiler here, on one line that says what to change. An
// #error would let it go on to those errors; a missing include ends the
// compilation at once.

#if __cplusplus <= 202002L
#include "the korvel SDK needs C++23: compile with -std=c++23"
#else
#include <version>
#if !defined(__GLIBCXX__)
#include "the korvel SDK is built against libstdc++: compile without -stdlib=libc++"
#endif
#endif
