/*
 * Declares a two-level client for parse runs: RawClient holds the endpoint base, and Client
 * carries a RawClient as a public member beside calls of the same names that return plainer
 * results. The record types are only forward-declared, so including this header does not bring in
 * their definitions. Code that builds a request or reads a response must include the record
 * headers as well. The calls without a request argument are templates, so they too can be declared
 * before the records are complete.
 */
#pragma once
// The parse-run endpoint client. Its calls take the records of
// sdk/parse_runs.hpp and sdk/batch_runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Incomplete types are enough here because the signatures below use the records only in references
// and return types.
struct BatchRun;
struct ParseRun;
struct ParseRunsCreateBatchRequest;
struct ParseRunsCreateRequest;
struct ParseRunsDeleteRequest;
struct ParseRunsDeleteResponse;
struct ParseRunsListRequest;
struct ParseRunsListResponse;
struct ParseRunsRetrieveRequest;
}  // namespace korvel

namespace korvel::parseruns {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // Request{} needs a complete type, which a plain inline function would demand as soon as this
  // header is read. As a template, the body is checked for the default Request only when a caller
  // uses it, and by then the caller must have included the record definitions.
  template <class Request = ParseRunsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<ParseRunsListResponse>> List(const Context& context, const ParseRunsListRequest& request,
                                                     const CallOptions& options = {}) const;
  Result<core::Response<ParseRun>> Create(const Context& context, const ParseRunsCreateRequest& request,
                                          const CallOptions& options = {}) const;
  // Given two arguments, only this overload fits; its own call passes three, which only the
  // declared overload accepts, so it does not call itself.
  template <class Request = ParseRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<core::Response<ParseRun>> Retrieve(const Context& context, std::string_view id,
                                            const ParseRunsRetrieveRequest& request,
                                            const CallOptions& options = {}) const;
  template <class Request = ParseRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<core::Response<ParseRunsDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                         const ParseRunsDeleteRequest& request,
                                                         const CallOptions& options = {}) const;
  // Like Create, this has no shorthand without a request. It yields a BatchRun where Create yields
  // a ParseRun.
  Result<core::Response<BatchRun>> CreateBatch(const Context& context, const ParseRunsCreateBatchRequest& request,
                                               const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Public so that a caller can reach status and headers, as in
  // client.WithRawResponse.List(context).
  RawClient WithRawResponse;

  // Takes no CallOptions; to set them, pass a request explicitly and use the three-argument form.
  template <class Request = ParseRunsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<ParseRunsListResponse> List(const Context& context, const ParseRunsListRequest& request,
                                     const CallOptions& options = {}) const;
  Result<ParseRun> Create(const Context& context, const ParseRunsCreateRequest& request,
                          const CallOptions& options = {}) const;
  template <class Request = ParseRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<ParseRun> Retrieve(const Context& context, std::string_view id, const ParseRunsRetrieveRequest& request,
                            const CallOptions& options = {}) const;
  template <class Request = ParseRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<ParseRunsDeleteResponse> Delete(const Context& context, std::string_view id,
                                         const ParseRunsDeleteRequest& request, const CallOptions& options = {}) const;
  Result<BatchRun> CreateBatch(const Context& context, const ParseRunsCreateBatchRequest& request,
                               const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::parseruns
