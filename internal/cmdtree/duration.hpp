#pragma once
// The one duration syntax of the command line: a sequence of decimal numbers,
// each with a unit ("60s", "2m", "1h30m", "1.5s", "250ms"), or "0" alone; and
// its compact printing ("30m0s", "1h0m0s", "153ms").

#include <chrono>
#include <string>
#include <string_view>

#include "sdk/error.hpp"

namespace cmdtree {

using Duration = std::chrono::nanoseconds;

// Units: ns, us (or µs), ms, s, m, h. A leading sign is allowed.
korvel::Result<Duration> ParseDuration(std::string_view text);

// Largest unit first; below one second the largest unit that fits.
std::string FormatDuration(Duration duration);

}  // namespace cmdtree
