/*
 * Declares the two faces of the edit-run calls: RawClient keeps the status and headers beside the
 * record, while Client gives the record alone and holds a RawClient to do the work. The record
 * types are only named here, so code that makes a call must include their headers too. The short
 * forms of Retrieve and Delete fill in a default request and pass it on to the full ones.
 */
#pragma once
// The edit-run endpoint client. Its calls take the records of sdk/edit_runs.hpp
// and sdk/runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct EditRun;
struct EditRunsCreateRequest;
struct EditRunsDeleteRequest;
struct EditRunsDeleteResponse;
struct EditRunsRetrieveRequest;
}  // namespace korvel

namespace korvel::editruns {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<EditRun>> Create(const Context& context, const EditRunsCreateRequest& request,
                                         const CallOptions& options = {}) const;
  // Request is a template parameter to put off Request{} until a call is compiled:
  // EditRunsRetrieveRequest is incomplete here, and a plain inline member could not create one. A
  // call with two arguments lands here and one with a request takes the overload below, so the
  // forwarding does not loop.
  template <class Request = EditRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<core::Response<EditRun>> Retrieve(const Context& context, std::string_view id,
                                           const EditRunsRetrieveRequest& request,
                                           const CallOptions& options = {}) const;
  template <class Request = EditRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<core::Response<EditRunsDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                        const EditRunsDeleteRequest& request,
                                                        const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Public, so that client.WithRawResponse.Create(...) reaches the raw form; it is also the only
  // state a Client has.
  RawClient WithRawResponse;

  Result<EditRun> Create(const Context& context, const EditRunsCreateRequest& request,
                         const CallOptions& options = {}) const;
  template <class Request = EditRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<EditRun> Retrieve(const Context& context, std::string_view id, const EditRunsRetrieveRequest& request,
                           const CallOptions& options = {}) const;
  template <class Request = EditRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<EditRunsDeleteResponse> Delete(const Context& context, std::string_view id,
                                        const EditRunsDeleteRequest& request, const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::editruns
