/*
 * Declares the client that starts, lists, reads, cancels and deletes extract runs, singly or, for
 * starting, as a batch. RawClient carries out the calls and Client, built around one, returns just
 * the records. The methods are const and take everything about a call as arguments, so no call has
 * to come before another on the same client. Operations with a short form supply a default
 * request; starting a run or a batch requires one from the caller.
 */
#pragma once
// The extract-run endpoint client. Its calls take the records of
// sdk/extract_runs.hpp and sdk/batch_runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Only names are needed for reference parameters and for return types that are merely declared.
// The complete records are needed where a method is called or defined, so those sources include
// the record headers themselves.
struct BatchRun;
struct ExtractRun;
struct ExtractRunsCancelRequest;
struct ExtractRunsCreateBatchRequest;
struct ExtractRunsCreateRequest;
struct ExtractRunsDeleteRequest;
struct ExtractRunsDeleteResponse;
struct ExtractRunsListRequest;
struct ExtractRunsListResponse;
struct ExtractRunsRetrieveRequest;
}  // namespace korvel

namespace korvel::extractruns {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // Being a template keeps Request{} from being compiled until somebody calls this form. Without
  // that, each source including this header would also need the complete ExtractRunsListRequest.
  template <class Request = ExtractRunsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<ExtractRunsListResponse>> List(const Context& context, const ExtractRunsListRequest& request,
                                                       const CallOptions& options = {}) const;
  // Takes the request explicitly, as there is no overload that fills in a default one. CreateBatch
  // follows the same rule.
  Result<core::Response<ExtractRun>> Create(const Context& context, const ExtractRunsCreateRequest& request,
                                            const CallOptions& options = {}) const;
  template <class Request = ExtractRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    // The added request makes three arguments, which only the full overload accepts, so the
    // template does not call itself.
    return Retrieve(context, id, Request{});
  }
  Result<core::Response<ExtractRun>> Retrieve(const Context& context, std::string_view id,
                                              const ExtractRunsRetrieveRequest& request,
                                              const CallOptions& options = {}) const;
  // The id is the only thing a caller must name here; the default request adds nothing chosen by
  // the caller.
  template <class Request = ExtractRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<core::Response<ExtractRunsDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                           const ExtractRunsDeleteRequest& request,
                                                           const CallOptions& options = {}) const;
  template <class Request = ExtractRunsCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  // The default for options lets a caller pass a request alone. The temporary it creates lives
  // until the end of the full call expression, so the reference stays valid during the call.
  Result<core::Response<ExtractRun>> Cancel(const Context& context, std::string_view id,
                                            const ExtractRunsCancelRequest& request,
                                            const CallOptions& options = {}) const;
  Result<core::Response<BatchRun>> CreateBatch(const Context& context, const ExtractRunsCreateBatchRequest& request,
                                               const CallOptions& options = {}) const;

 private:
  // Private, so the endpoint calls are reached only through the typed methods above.
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Held by value, so it lives exactly as long as the Client; a reference to it must not outlive
  // that Client.
  RawClient WithRawResponse;

  // Repeats the short form of RawClient instead of forwarding to it, so the default request passes
  // through the full overload of Client and comes back as a plain record.
  template <class Request = ExtractRunsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<ExtractRunsListResponse> List(const Context& context, const ExtractRunsListRequest& request,
                                       const CallOptions& options = {}) const;
  Result<ExtractRun> Create(const Context& context, const ExtractRunsCreateRequest& request,
                            const CallOptions& options = {}) const;
  template <class Request = ExtractRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<ExtractRun> Retrieve(const Context& context, std::string_view id, const ExtractRunsRetrieveRequest& request,
                              const CallOptions& options = {}) const;
  template <class Request = ExtractRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<ExtractRunsDeleteResponse> Delete(const Context& context, std::string_view id,
                                           const ExtractRunsDeleteRequest& request,
                                           const CallOptions& options = {}) const;
  template <class Request = ExtractRunsCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  Result<ExtractRun> Cancel(const Context& context, std::string_view id, const ExtractRunsCancelRequest& request,
                            const CallOptions& options = {}) const;
  Result<BatchRun> CreateBatch(const Context& context, const ExtractRunsCreateBatchRequest& request,
                               const CallOptions& options = {}) const;
};

// Gives the same client as the constructor, in a form that can be called as a plain function.
Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::extractruns
