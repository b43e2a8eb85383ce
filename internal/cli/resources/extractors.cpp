// `korvel extractors`: the extractor group of the resource family, its words, its
// request-body help and its endpoint calls.

#include <string>

#include "internal/cli/config_fields.hpp"
#include "internal/cli/resources/accessor_of.hpp"
#include "sdk/client/client.hpp"
#include "sdk/extractors.hpp"

namespace cli {
namespace {

using korvel::client::Client;

// The endpoint calls of the kind: its request records, its two clients and
// the two retrieve calls.
struct extractorCalls {
  using ListRequest = korvel::ExtractorsListRequest;
  using CreateRequest = korvel::ExtractorsCreateRequest;
  using UpdateRequest = korvel::ExtractorsUpdateRequest;
  using VersionListRequest = korvel::ExtractorVersionsListRequest;
  using VersionCreateRequest = korvel::ExtractorVersionsCreateRequest;
  static const auto& resources(const Client& client) { return client.Extractors; }
  static const auto& versions(const Client& client) { return client.ExtractorVersions; }
  static auto retrieve(const korvel::Context& context, const Client& client, const std::string& id) {
    return client.Extractors.Retrieve(context, id, korvel::ExtractorsRetrieveRequest{});
  }
  static auto retrieveVersion(const korvel::Context& context, const Client& client, const std::string& id,
                              const std::string& version) {
    return client.ExtractorVersions.Retrieve(context, id, version, korvel::ExtractorVersionsRetrieveRequest{});
  }
};

}  // namespace

extractorKind extractorAccessor() {
  return accessorOf<extractorKind, extractorCalls>(
      {"extractor", "extractors", "ex_abc", "extract", processorBodyDoc(extractConfigFields)});
}

}  // namespace cli
