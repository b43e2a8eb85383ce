#pragma once
// The clocks, durations and time points of <chrono> alone: libstdc++ keeps
// them apart from the calendars, zones and formatting of <chrono>, which
// every file that includes a header of the SDK would otherwise parse.

#if __has_include(<bits/chrono.h>)
#include <bits/chrono.h>
#else
#include <chrono>
#endif
