/*
 * Declares two layers over the same split-run operations: RawClient sends the calls, and Client
 * wraps a RawClient and returns just the decoded record. The records are only forward-declared, so
 * code that makes a call must also include the header that defines the records it uses. Operations
 * that can do without a request have a short template form, which builds an empty request and
 * passes it to the full overload.
 */
#pragma once
// The split-run endpoint client. Its calls take the records of
// sdk/split_runs.hpp and sdk/runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Incomplete types are enough to name the records in the signatures below. Defining or calling an
// operation needs them complete: SplitRun comes from sdk/runs.hpp, and that header also brings in
// BatchRun.
struct BatchRun;
struct SplitRun;
struct SplitRunsCancelRequest;
struct SplitRunsCreateBatchRequest;
struct SplitRunsCreateRequest;
struct SplitRunsDeleteRequest;
struct SplitRunsDeleteResponse;
struct SplitRunsListRequest;
struct SplitRunsListResponse;
struct SplitRunsRetrieveRequest;
}  // namespace korvel

namespace korvel::splitruns {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // Request is a template parameter so that Request{} is checked only when this form is called. In
  // a plain member function the incomplete SplitRunsListRequest would not compile here.
  template <class Request = SplitRunsListRequest>
  auto List(const Context& context) const {
    // Two arguments match only the overload below, whose options default to {}, so this does not
    // call itself.
    return List(context, Request{});
  }
  Result<core::Response<SplitRunsListResponse>> List(const Context& context, const SplitRunsListRequest& request,
                                                     const CallOptions& options = {}) const;
  // There is no short form for Create or CreateBatch; the caller must supply the request.
  Result<core::Response<SplitRun>> Create(const Context& context, const SplitRunsCreateRequest& request,
                                          const CallOptions& options = {}) const;
  // This form takes no CallOptions. A caller who wants to set them must pass a request too, even
  // an empty one.
  template <class Request = SplitRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<core::Response<SplitRun>> Retrieve(const Context& context, std::string_view id,
                                            const SplitRunsRetrieveRequest& request,
                                            const CallOptions& options = {}) const;
  // Deletes with an empty request. The id is a view, so the text behind it must stay alive until
  // the call returns.
  template <class Request = SplitRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<core::Response<SplitRunsDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                         const SplitRunsDeleteRequest& request,
                                                         const CallOptions& options = {}) const;
  // The auto return type is taken from the overload below, so both forms give a
  // Result<core::Response<SplitRun>>.
  template <class Request = SplitRunsCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  Result<core::Response<SplitRun>> Cancel(const Context& context, std::string_view id,
                                          const SplitRunsCancelRequest& request, const CallOptions& options = {}) const;
  Result<core::Response<BatchRun>> CreateBatch(const Context& context, const SplitRunsCreateBatchRequest& request,
                                               const CallOptions& options = {}) const;

 private:
  // Built once in the constructor and used by each operation. The operations are const, so they
  // reach it as a const object.
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Public so that a caller can get the status and headers of a single response without building a
  // second client. The operations of Client go through it as well.
  RawClient WithRawResponse;

  // As in RawClient, the request type must be complete where this is called, so the caller
  // includes sdk/split_runs.hpp.
  template <class Request = SplitRunsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<SplitRunsListResponse> List(const Context& context, const SplitRunsListRequest& request,
                                     const CallOptions& options = {}) const;
  Result<SplitRun> Create(const Context& context, const SplitRunsCreateRequest& request,
                          const CallOptions& options = {}) const;
  template <class Request = SplitRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<SplitRun> Retrieve(const Context& context, std::string_view id, const SplitRunsRetrieveRequest& request,
                            const CallOptions& options = {}) const;
  template <class Request = SplitRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<SplitRunsDeleteResponse> Delete(const Context& context, std::string_view id,
                                         const SplitRunsDeleteRequest& request, const CallOptions& options = {}) const;
  template <class Request = SplitRunsCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  Result<SplitRun> Cancel(const Context& context, std::string_view id, const SplitRunsCancelRequest& request,
                          const CallOptions& options = {}) const;
  // Returns one BatchRun for the whole request, not a SplitRun for each run in it.
  Result<BatchRun> CreateBatch(const Context& context, const SplitRunsCreateBatchRequest& request,
                               const CallOptions& options = {}) const;
};

// Gives the same client as the constructor, which is explicit, so a pointer to options does not
// turn into a Client unasked.
Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::splitruns
