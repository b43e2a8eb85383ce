#pragma once
// The endpoint-client scheme: the one generic operation that every endpoint
// client calls with its method, path template, request record and response
// record. An endpoint client's folder holds only this of each operation:
//
//   constexpr internal::Endpoint kRetrieve{"GET", "/extract_runs/%v"};
//   Result<core::Response<ExtractRun>> RawClient::Retrieve(const Context& ctx, std::string_view id,
//       const ExtractRunsRetrieveRequest& request, const CallOptions& options) const {
//     return internal::Send<ExtractRun>(base_, ctx, kRetrieve, request, options, id);
//   }
//   Result<ExtractRun> Client::Retrieve(...) const {
//     return internal::Body(WithRawResponse.Retrieve(ctx, id, request, options));
//   }
//
// The request record's own declaration says where each field goes: header
// fields to their header, query fields to the query string, body fields to a
// JSON body (sent only when the record has body fields). Path IDs pass the
// refusing path escape, so an empty ID never turns an item route into its
// collection.

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/context.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"
#include "sdk/internal/caller.hpp"
#include "sdk/internal/codec.hpp"
#include "sdk/internal/endpoint_client.hpp"
#include "sdk/internal/request.hpp"

namespace korvel::internal {

// What is fixed of one operation.
struct Endpoint {
  std::string_view method;
  // The path after the base URL, with "%v" for each path parameter.
  std::string_view path;
};

// The request of one call as the generic code sees it.
struct EndpointRequest {
  // The request record, or null for an operation that takes none.
  const RecordInfo* record = nullptr;
  const void* value = nullptr;
  // A finished body sent as it is (the upload's form), with the Content-Type
  // that replaces any the headers hold.
  std::shared_ptr<const core::RequestBody> raw_body;
  std::string raw_content_type;
};

// Where the decoded 2xx body goes: a fresh value of the response record.
struct EndpointResponse {
  const TypeOps* ops = nullptr;
  void* out = nullptr;
  std::string_view type_name;
};

// The query parameters of a request record: every query field that is set
// (optional values followed to their value), lists as one parameter per
// element.
core::QueryMap QueryValues(const RecordInfo& record, const void* value);

// Runs the steps of an operation: per-call options, base URL, path, query,
// headers (client-level, per-call, then the record's header fields), body,
// the call with its retries and the error decoder over the status table.
Result<CallResponse> CallEndpoint(const EndpointClient& client, const Context& context, const Endpoint& endpoint,
                                  std::span<const PathArg> path_args, const EndpointRequest& request,
                                  const EndpointResponse& response, const CallOptions& options);

// The typed form of CallEndpoint, for a request already described.
template <class Response, class... PathArgs>
Result<core::Response<Response>> SendRequest(const EndpointClient& client, const Context& context,
                                             const Endpoint& endpoint, const EndpointRequest& request,
                                             const CallOptions& options, const PathArgs&... ids) {
  const PathArg path_args[] = {PathArg(), PathArg(std::string(std::string_view(ids)))...};
  core::Response<Response> result;
  const EndpointResponse target{&kTypeOps<Response>, &result.Body, Response::KorvelRecordInfo().type_name};
  KORVEL_TRY(CallResponse sent, CallEndpoint(client, context, endpoint, std::span<const PathArg>(path_args).subspan(1),
                                             request, target, options));
  result.StatusCode = sent.StatusCode;
  result.Header = std::move(sent.Header);
  return result;
}

// An operation with a request record: its declaration says where each field goes.
template <class Response, class Request, class... PathArgs>
  requires(RecordType<Request>)
Result<core::Response<Response>> Send(const EndpointClient& client, const Context& context, const Endpoint& endpoint,
                                      const Request& request, const CallOptions& options, const PathArgs&... ids) {
  return SendRequest<Response>(
      client, context, endpoint,
      EndpointRequest{
          .record = &Request::KorvelRecordInfo(), .value = &request, .raw_body = nullptr, .raw_content_type = {}},
      options, ids...);
}

// An operation without a request record.
template <class Response, class... PathArgs>
Result<core::Response<Response>> Send(const EndpointClient& client, const Context& context, const Endpoint& endpoint,
                                      std::nullptr_t, const CallOptions& options, const PathArgs&... ids) {
  return SendRequest<Response>(client, context, endpoint, EndpointRequest{}, options, ids...);
}

// A Client operation: its raw twin's body, or the raw twin's error unchanged.
template <class T>
Result<T> Body(Result<core::Response<T>> raw) {
  KORVEL_TRY(core::Response<T> response, std::move(raw));
  return std::move(response.Body);
}

}  // namespace korvel::internal
