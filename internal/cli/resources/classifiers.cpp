// `korvel classifiers`: the classifier group of the resource family, its words, its
// request-body help and its endpoint calls.

#include <string>

#include "internal/cli/config_fields.hpp"
#include "internal/cli/resources/accessor_of.hpp"
#include "sdk/classifiers.hpp"
#include "sdk/client/client.hpp"

namespace cli {
namespace {

using korvel::client::Client;

// The endpoint calls of the kind: its request records, its two clients and
// the two retrieve calls.
struct classifierCalls {
  using ListRequest = korvel::ClassifiersListRequest;
  using CreateRequest = korvel::ClassifiersCreateRequest;
  using UpdateRequest = korvel::ClassifiersUpdateRequest;
  using VersionListRequest = korvel::ClassifierVersionsListRequest;
  using VersionCreateRequest = korvel::ClassifierVersionsCreateRequest;
  static const auto& resources(const Client& client) { return client.Classifiers; }
  static const auto& versions(const Client& client) { return client.ClassifierVersions; }
  static auto retrieve(const korvel::Context& context, const Client& client, const std::string& id) {
    return client.Classifiers.Retrieve(context, id, korvel::ClassifiersRetrieveRequest{});
  }
  static auto retrieveVersion(const korvel::Context& context, const Client& client, const std::string& id,
                              const std::string& version) {
    return client.ClassifierVersions.Retrieve(context, id, version, korvel::ClassifierVersionsRetrieveRequest{});
  }
};

}  // namespace

classifierKind classifierAccessor() {
  return accessorOf<classifierKind, classifierCalls>(
      {"classifier", "classifiers", "cl_abc", "classify", processorBodyDoc(classifyConfigFields)});
}

}  // namespace cli
