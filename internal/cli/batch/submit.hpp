#pragma once
// What the batch submissions share: the input list, the pool of upload
// workers, the flags of a processor or workflow batch, and the pieces of
// their documents. The submissions are processor_batches.cpp (extract,
// classify, split), parse_batch.cpp and workflow_batch.cpp.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cmdtree/command.hpp"
#include "internal/korvelx/files.hpp"
#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"
#include "sdk/value.hpp"

namespace cli {

struct Created;

// The most inputs one batch takes.
inline constexpr std::size_t kMaxBatchInputs = 1000;
// A line of the list file this long or longer is refused.
inline constexpr std::size_t kMaxListLineBytes = 65536;
// Upload workers when --upload-concurrency is 0 or less.
inline constexpr std::int64_t kDefaultUploadWorkers = 5;

// The flags of a processor or workflow batch command.
struct batchFlags {
  std::string Using;
  std::string Version;
  std::string Patch;  // a JSON source, processor batches only
  std::int64_t Priority = 0;
  std::string FilesFrom;
  std::string Password;
  std::int64_t UploadConcurrency = kDefaultUploadWorkers;
  metaFlags Meta;

  // --using (required), --version, --patch when `with_patch`, --priority,
  // --files-from, --password, --upload-concurrency, --metadata and --tag.
  void attach(cmdtree::Command& command, std::string_view reference_flag, bool with_patch);
};

struct batchSubmitPrep {
  korvel::client::Client Client;
  std::vector<korvelx::FileRef> Refs;
  std::optional<korvel::ValueMap> Metadata;
};

// The positional arguments, then the non-empty lines of the --files-from file
// ("-": `in`), unchanged but for one carriage return before each line feed;
// between 1 and 1000 inputs. The list is read no further than its first input
// past the limit, and waits for a FIFO's writer only while the context runs.
korvel::Result<std::vector<std::string>> collectBatchInputs(const korvel::Context& context,
                                                            const std::vector<std::string>& args,
                                                            const std::string& files_from, std::istream* in);

// Refuses two flags that would both read standard input ("-"): the first
// would take it all and the second would read nothing. Each entry is a flag's
// name and value.
korvel::Result<void> checkOneStdinReader(const std::vector<std::pair<std::string_view, std::string>>& flags);

// One reference per input, in input order. Every input is checked first
// (paths exist and can be read, "-" and --password beside anything but a URL
// are refused), so a bad input leaves no upload behind; then the local files
// are uploaded by min(uploads, workers) threads (5 for 0 or less), or on the
// calling thread when that is one. The first failure cancels the uploads not
// yet started and interrupts those under way.
korvel::Result<std::vector<korvelx::FileRef>> uploadAllOrResolveWithConcurrency(
    const korvel::Context& context, const App& app, const korvel::client::Client& client,
    const std::vector<std::string>& inputs, std::int64_t workers, const std::string& password);

// The inputs and the metadata, both checked before the client is built; then
// the client and the references.
korvel::Result<batchSubmitPrep> prepBatchSubmitArgs(const korvel::Context& context, App& app,
                                                    const std::vector<std::string>& args, const std::string& files_from,
                                                    std::int64_t workers, const std::string& password,
                                                    const std::vector<std::string>& metadata,
                                                    const std::vector<std::string>& tags);
korvel::Result<batchSubmitPrep> prepBatchSubmit(const korvel::Context& context, App& app,
                                                const std::vector<std::string>& args, const batchFlags& flags);

// One item per reference, each with the file converted and the shared metadata.
template <class Item, class BuildFile>
korvel::Result<std::vector<Item>> buildItems(const std::vector<korvelx::FileRef>& refs,
                                             const std::optional<korvel::ValueMap>& metadata, BuildFile build_file) {
  std::vector<Item> items;
  items.reserve(refs.size());
  for (const korvelx::FileRef& ref : refs) {
    Item item;
    KORVEL_TRY(item.File, build_file(ref));
    item.Metadata = metadata;
    items.push_back(std::move(item));
  }
  return items;
}

// A submitted batch, fetched again by `batches get`.
Created createdBatch(const std::string& batch_id);

// A submission that failed: the batch's runs are what shows whether a batch
// was made, so the error names the runs list of the kind.
korvel::Result<void> submitError(const korvel::Error& error, std::string_view kind, std::string_view using_id = {});

// What the five documents share: no group, any number of inputs, the view on
// a terminal and in a pipe alike, no wait.
CommandDoc batchDocBase(std::string summary);

// Said in every submit document: the view is for people, scripts take --output or --jq.
inline constexpr char kStructuredNote[] =
    "\n\nWith --output or --jq the submitted batch is printed as a record (JSON\nunless --output names another "
    "mode), filtered by --jq, instead of the view.";

}  // namespace cli
