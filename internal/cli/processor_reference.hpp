#pragma once
// The processor reference that a run of extract, classify or split and a batch
// of them name: the saved processor of --using at --version, with the --patch
// source merged onto its saved configuration by the service.

#include <optional>
#include <string>
#include <utility>

#include "internal/cli/app.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/json_sources.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cli {

// Sets the reference member of a run's or a batch's request
// (`request.*Kind::CreateProcessor`, `request.*Kind::BatchProcessor`); the
// patch is decoded into the kind's override record here, so a bad source is
// refused before anything is sent.
template <class Kind, class Reference>
korvel::Result<void> setProcessorReference(const korvel::Context& context, const App& app, const std::string& using_id,
                                           const std::string& version, const std::string& patch,
                                           std::optional<Reference>& member) {
  Reference reference;
  reference.ID = using_id;
  reference.Version = versionPtr(version);
  if (!patch.empty()) {
    typename Kind::OverrideConfig override_config;
    KORVEL_TRY(readJSONInto(context, patch, "--patch", override_config, app.IO.In));
    reference.OverrideConfig = std::move(override_config);
  }
  member = std::move(reference);
  return {};
}

}  // namespace cli
