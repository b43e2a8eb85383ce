/*
 * Declares two clients with the same operations: Client for plain calls, and the RawClient it
 * exposes as WithRawResponse for callers that also need the status or headers. The records are
 * only forward-declared, so a caller has to include their header before it builds a request or
 * reads a result. List, retrieve and delete each have a short template overload that fills in a
 * default request and forwards to the full one; create and update take their request from the
 * caller.
 */
#pragma once
// The evaluation-set-item endpoint client: the items of one set. The library
// follows no pages. Its calls take the records of sdk/evaluation_sets.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// A declaration is enough for a reference parameter and for the return type of a function that is
// only declared. Calling an operation needs the full records.
struct EvaluationSetItem;
struct EvaluationSetItemsCreateRequest;
struct EvaluationSetItemsCreateResponse;
struct EvaluationSetItemsDeleteRequest;
struct EvaluationSetItemsDeleteResponse;
struct EvaluationSetItemsListRequest;
struct EvaluationSetItemsListResponse;
struct EvaluationSetItemsRetrieveRequest;
struct EvaluationSetItemsUpdateRequest;
}  // namespace korvel

namespace korvel::evaluationsetitems {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // Request is a template parameter so that Request{} is checked only when this overload is used.
  // In a plain member, or as a default argument of the full overload, it would need the complete
  // record here, where it is only declared.
  template <class Request = EvaluationSetItemsListRequest>
  auto List(const Context& context, std::string_view set_id) const {
    // Three arguments select the full overload, since the template takes two, and its options then
    // default to {}. To pass options, a caller has to spell out the request too.
    return List(context, set_id, Request{});
  }
  Result<core::Response<EvaluationSetItemsListResponse>> List(const Context& context, std::string_view set_id,
                                                              const EvaluationSetItemsListRequest& request,
                                                              const CallOptions& options = {}) const;
  // There is no short form: the request must be given, while the options may be left out.
  Result<core::Response<EvaluationSetItemsCreateResponse>> Create(const Context& context, std::string_view set_id,
                                                                  const EvaluationSetItemsCreateRequest& request,
                                                                  const CallOptions& options = {}) const;
  template <class Request = EvaluationSetItemsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view set_id, std::string_view item_id) const {
    return Retrieve(context, set_id, item_id, Request{});
  }
  Result<core::Response<EvaluationSetItem>> Retrieve(const Context& context, std::string_view set_id,
                                                     std::string_view item_id,
                                                     const EvaluationSetItemsRetrieveRequest& request,
                                                     const CallOptions& options = {}) const;
  // The set ID comes before the item ID. Both have the same type, so a swapped pair compiles and
  // yields the wrong path.
  Result<core::Response<EvaluationSetItem>> Update(const Context& context, std::string_view set_id,
                                                   std::string_view item_id,
                                                   const EvaluationSetItemsUpdateRequest& request,
                                                   const CallOptions& options = {}) const;
  template <class Request = EvaluationSetItemsDeleteRequest>
  auto Delete(const Context& context, std::string_view set_id, std::string_view item_id) const {
    return Delete(context, set_id, item_id, Request{});
  }
  Result<core::Response<EvaluationSetItemsDeleteResponse>> Delete(const Context& context, std::string_view set_id,
                                                                  std::string_view item_id,
                                                                  const EvaluationSetItemsDeleteRequest& request,
                                                                  const CallOptions& options = {}) const;

 private:
  // The only state of the class. The operations are const and hand it to Send.
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // The operations of Client run through this member, so plain and raw calls use the same
  // EndpointClient. For the headers of an item, a caller writes client.WithRawResponse.Retrieve
  // with the arguments it would give client.Retrieve.
  RawClient WithRawResponse;

  template <class Request = EvaluationSetItemsListRequest>
  auto List(const Context& context, std::string_view set_id) const {
    return List(context, set_id, Request{});
  }
  Result<EvaluationSetItemsListResponse> List(const Context& context, std::string_view set_id,
                                              const EvaluationSetItemsListRequest& request,
                                              const CallOptions& options = {}) const;
  // Creates every item of the request in one call.
  Result<EvaluationSetItemsCreateResponse> Create(const Context& context, std::string_view set_id,
                                                  const EvaluationSetItemsCreateRequest& request,
                                                  const CallOptions& options = {}) const;
  // The auto return type is that of the full overload, here Result<EvaluationSetItem>. It is
  // deduced at the first use, so the record has to be complete by then.
  template <class Request = EvaluationSetItemsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view set_id, std::string_view item_id) const {
    return Retrieve(context, set_id, item_id, Request{});
  }
  Result<EvaluationSetItem> Retrieve(const Context& context, std::string_view set_id, std::string_view item_id,
                                     const EvaluationSetItemsRetrieveRequest& request,
                                     const CallOptions& options = {}) const;
  Result<EvaluationSetItem> Update(const Context& context, std::string_view set_id, std::string_view item_id,
                                   const EvaluationSetItemsUpdateRequest& request,
                                   const CallOptions& options = {}) const;
  // A call with two IDs and nothing more lands here; once a request is added it goes to the full
  // overload, with or without options.
  template <class Request = EvaluationSetItemsDeleteRequest>
  auto Delete(const Context& context, std::string_view set_id, std::string_view item_id) const {
    return Delete(context, set_id, item_id, Request{});
  }
  Result<EvaluationSetItemsDeleteResponse> Delete(const Context& context, std::string_view set_id,
                                                  std::string_view item_id,
                                                  const EvaluationSetItemsDeleteRequest& request,
                                                  const CallOptions& options = {}) const;
};

// Equivalent to calling the constructor. The options are shared and const, so the client cannot
// change them through this pointer.
Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::evaluationsetitems
