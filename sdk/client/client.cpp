/*
 * Implements the five document calls and builds the aggregate client that holds the endpoint
 * clients. NewClient folds the caller's options into one const record, and the Client constructor
 * gives the same shared pointer to each member. A call on Client goes to the RawClient method of
 * that name, which sends to a fixed endpoint through internal::Send, and internal::Body then
 * leaves only the run.
 */
#include "sdk/client/client.hpp"

#include "sdk/edit_runs.hpp"
#include "sdk/internal/endpoint.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/request_bodies.hpp"
#include "sdk/runs.hpp"

namespace korvel::client {
namespace {

// None of the five paths has a %v placeholder, so the calls below pass Send no argument after
// options.
constexpr internal::Endpoint kParse{"POST", "/parse"};
constexpr internal::Endpoint kEdit{"POST", "/edit"};
constexpr internal::Endpoint kExtract{"POST", "/extract"};
constexpr internal::Endpoint kClassify{"POST", "/classify"};
constexpr internal::Endpoint kSplit{"POST", "/split"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// Expands to one initializer per endpoint client, each ending in its own comma, which is why no
// comma follows the list in the constructor. folder goes unused here; the class declaration needs
// it for the member's namespace.
#define KORVEL_CLIENT_MEMBER_(folder, Member) Member(options),
// The other members take copies of options, and only options_ moves from it. That works because
// options_ is declared last in the class and members are built in declaration order; declared
// earlier, it would leave a null pointer for the members after it.
Client::Client(std::shared_ptr<const core::RequestOptions> options)
    : WithRawResponse(options), KORVEL_ENDPOINT_CLIENTS_(KORVEL_CLIENT_MEMBER_) options_(std::move(options)) {}
#undef KORVEL_CLIENT_MEMBER_

Client NewClient(const std::vector<core::RequestOption>& options) {
  // The finished record is held as const, so no client can alter through this pointer the options
  // that the others read.
  return Client(std::make_shared<const core::RequestOptions>(
      core::NewRequestOptions(std::span<const core::RequestOption>(options))));
}

Result<core::Response<ParseRun>> RawClient::Parse(const Context& context, const ParseRequest& request,
                                                  const CallOptions& options) const {
  return internal::Send<ParseRun>(base_, context, kParse, request, options);
}

Result<core::Response<EditRun>> RawClient::Edit(const Context& context, const EditRequest& request,
                                                const CallOptions& options) const {
  return internal::Send<EditRun>(base_, context, kEdit, request, options);
}

Result<core::Response<ExtractRun>> RawClient::Extract(const Context& context, const ExtractRequest& request,
                                                      const CallOptions& options) const {
  return internal::Send<ExtractRun>(base_, context, kExtract, request, options);
}

Result<core::Response<ClassifyRun>> RawClient::Classify(const Context& context, const ClassifyRequest& request,
                                                        const CallOptions& options) const {
  // Decodes the same ClassifyRun as the Create of classifyruns, but posts a ClassifyRequest to
  // /classify instead of /classify_runs.
  return internal::Send<ClassifyRun>(base_, context, kClassify, request, options);
}

Result<core::Response<SplitRun>> RawClient::Split(const Context& context, const SplitRequest& request,
                                                  const CallOptions& options) const {
  return internal::Send<SplitRun>(base_, context, kSplit, request, options);
}

Result<ParseRun> Client::Parse(const Context& context, const ParseRequest& request, const CallOptions& options) const {
  // Status and headers are dropped at this step; WithRawResponse.Parse keeps them.
  return internal::Body(WithRawResponse.Parse(context, request, options));
}

Result<EditRun> Client::Edit(const Context& context, const EditRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Edit(context, request, options));
}

Result<ExtractRun> Client::Extract(const Context& context, const ExtractRequest& request,
                                   const CallOptions& options) const {
  return internal::Body(WithRawResponse.Extract(context, request, options));
}

Result<ClassifyRun> Client::Classify(const Context& context, const ClassifyRequest& request,
                                     const CallOptions& options) const {
  return internal::Body(WithRawResponse.Classify(context, request, options));
}

Result<SplitRun> Client::Split(const Context& context, const SplitRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Split(context, request, options));
}

}  // namespace korvel::client
