#pragma once
// The SDK is C++23. In an older language mode a compiler would meet it as
// dozens of errors deep inside these headers, so whichever SDK header a
// program includes first stops the compiler here, on one line that names the
// flag. An #error would let it go on to those errors; a missing include ends
// the compilation at once.

#if __cplusplus <= 202002L
#include "the korvel SDK needs C++23: compile with -std=c++23"
#endif
