#pragma once
// A request member that most endpoints share: the workspace a call acts in,
// sent as a header. For the field lists of KORVEL_REQUEST.

#include "sdk/internal/cxx23.hpp"

#define KORVEL_WORKSPACE_ID_FIELD \
  (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>)
