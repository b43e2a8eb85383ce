/*
 * Declares two views of the same six operations: RawClient returns the record inside a
 * core::Response, and Client returns the record alone by going through its RawClient member. The
 * records are declared but not defined here. Short overloads without a request are templates, so
 * that their default request is built where they are called, not where this header is read. A
 * caller must therefore include sdk/classify_runs.hpp, and sdk/runs.hpp for the runs, before
 * making calls.
 */
#pragma once
// The classify-run endpoint client. Its calls take the records of
// sdk/classify_runs.hpp and sdk/runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Declarations are enough for the references and return types below; a call needs the full
// definitions.
struct BatchRun;
struct ClassifyRun;
struct ClassifyRunsCancelRequest;
struct ClassifyRunsCreateBatchRequest;
struct ClassifyRunsCreateRequest;
struct ClassifyRunsDeleteRequest;
struct ClassifyRunsDeleteResponse;
struct ClassifyRunsListRequest;
struct ClassifyRunsListResponse;
struct ClassifyRunsRetrieveRequest;
}  // namespace korvel

namespace korvel::classifyruns {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // Request is a template parameter only to delay Request{}: ClassifyRunsListRequest is incomplete
  // here, and a plain member function with this body would not compile. The body is instantiated
  // when a caller uses it, and the record must be defined by then.
  template <class Request = ClassifyRunsListRequest>
  auto List(const Context& context) const {
    // Two arguments select the overload below, since this template takes one; it does not call
    // itself.
    return List(context, Request{});
  }
  Result<core::Response<ClassifyRunsListResponse>> List(const Context& context, const ClassifyRunsListRequest& request,
                                                        const CallOptions& options = {}) const;
  // There is no short overload: File is tagged required, so an empty request would lack it.
  Result<core::Response<ClassifyRun>> Create(const Context& context, const ClassifyRunsCreateRequest& request,
                                             const CallOptions& options = {}) const;
  template <class Request = ClassifyRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  // The id is a view, so its characters must stay alive until the call returns.
  Result<core::Response<ClassifyRun>> Retrieve(const Context& context, std::string_view id,
                                               const ClassifyRunsRetrieveRequest& request,
                                               const CallOptions& options = {}) const;
  template <class Request = ClassifyRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<core::Response<ClassifyRunsDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                            const ClassifyRunsDeleteRequest& request,
                                                            const CallOptions& options = {}) const;
  template <class Request = ClassifyRunsCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  Result<core::Response<ClassifyRun>> Cancel(const Context& context, std::string_view id,
                                             const ClassifyRunsCancelRequest& request,
                                             const CallOptions& options = {}) const;
  // Like Create it has no short overload: Classifier and Inputs are both tagged required.
  Result<core::Response<BatchRun>> CreateBatch(const Context& context, const ClassifyRunsCreateBatchRequest& request,
                                               const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Public, so a caller of Client can still reach the status and headers of an operation, for
  // example through client.WithRawResponse.Retrieve(context, id).
  RawClient WithRawResponse;

  // Delays Request{} as the RawClient template does, but ends in the Client overload, so the
  // result is the plain record.
  template <class Request = ClassifyRunsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<ClassifyRunsListResponse> List(const Context& context, const ClassifyRunsListRequest& request,
                                        const CallOptions& options = {}) const;
  Result<ClassifyRun> Create(const Context& context, const ClassifyRunsCreateRequest& request,
                             const CallOptions& options = {}) const;
  template <class Request = ClassifyRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<ClassifyRun> Retrieve(const Context& context, std::string_view id, const ClassifyRunsRetrieveRequest& request,
                               const CallOptions& options = {}) const;
  template <class Request = ClassifyRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<ClassifyRunsDeleteResponse> Delete(const Context& context, std::string_view id,
                                            const ClassifyRunsDeleteRequest& request,
                                            const CallOptions& options = {}) const;
  template <class Request = ClassifyRunsCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  Result<ClassifyRun> Cancel(const Context& context, std::string_view id, const ClassifyRunsCancelRequest& request,
                             const CallOptions& options = {}) const;
  Result<BatchRun> CreateBatch(const Context& context, const ClassifyRunsCreateBatchRequest& request,
                               const CallOptions& options = {}) const;
};

// Equal to calling the explicit constructor. Clients built from one options pointer share that one
// record.
Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::classifyruns
