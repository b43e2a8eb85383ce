#pragma once
// The files family: `korvel files ...` and `korvel download`.

#include <string>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "internal/korvelx/files.hpp"
#include "sdk/client/client.hpp"

namespace cli {

CommandDoc newFilesDoc(App& app);
CommandDoc newDownloadDoc(App& app);

// The one download of a stored file that every command uses: its bytes alone
// on standard output (a reader that goes away ends it quietly), or placed at
// the target by korvelx::DownloadToPath (Placing::Replace for a path the user
// named, Placing::NewName for a name the service chose), with "Wrote N bytes
// to PATH" on standard error.
korvel::Result<void> streamToStdout(const korvel::Context& context, const App& app,
                                    const korvel::client::Client& client, const std::string& file_id);
korvel::Result<void> writeFileFromKorvel(const korvel::Context& context, const App& app,
                                         const korvel::client::Client& client, const std::string& file_id,
                                         const std::string& target, korvelx::Placing placing);

}  // namespace cli
