// `korvel splitters`: the splitter group of the resource family, its words, its
// request-body help and its endpoint calls.

#include <string>

#include "internal/cli/config_fields.hpp"
#include "internal/cli/resources/accessor_of.hpp"
#include "sdk/client/client.hpp"
#include "sdk/splitters.hpp"

namespace cli {
namespace {

using korvel::client::Client;

// The endpoint calls of the kind: its request records, its two clients and
// the two retrieve calls.
struct splitterCalls {
  using ListRequest = korvel::SplittersListRequest;
  using CreateRequest = korvel::SplittersCreateRequest;
  using UpdateRequest = korvel::SplittersUpdateRequest;
  using VersionListRequest = korvel::SplitterVersionsListRequest;
  using VersionCreateRequest = korvel::SplitterVersionsCreateRequest;
  static const auto& resources(const Client& client) { return client.Splitters; }
  static const auto& versions(const Client& client) { return client.SplitterVersions; }
  static auto retrieve(const korvel::Context& context, const Client& client, const std::string& id) {
    return client.Splitters.Retrieve(context, id, korvel::SplittersRetrieveRequest{});
  }
  static auto retrieveVersion(const korvel::Context& context, const Client& client, const std::string& id,
                              const std::string& version) {
    return client.SplitterVersions.Retrieve(context, id, version, korvel::SplitterVersionsRetrieveRequest{});
  }
};

}  // namespace

splitterKind splitterAccessor() {
  return accessorOf<splitterKind, splitterCalls>(
      {"splitter", "splitters", "spl_abc", "split", processorBodyDoc(splitConfigFields)});
}

}  // namespace cli
