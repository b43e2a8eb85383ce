/*
 * Carries out the calls on the items of one evaluation set, in two layers. A RawClient method
 * joins an endpoint constant with the caller's request and IDs and passes them to internal::Send,
 * whose template argument names the record the response is decoded into. The Client method of the
 * same name calls the raw one and reduces its result to the record through internal::Body. Both
 * layers work over one EndpointClient, held by the RawClient inside the Client. The record header
 * is included here because client.hpp only forward-declares the records.
 */
#include "sdk/evaluationsetitems/client.hpp"

#include "sdk/evaluation_sets.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::evaluationsetitems {
namespace {

// Each %v stands for a path value, and Send gets one trailing argument per mark, in the same
// order: one for list and create, two for the rest. With set "s1" and item "i2" the item path is
// /evaluation_sets/s1/items/i2. A change to the marks has to be matched in the Send calls below.
constexpr internal::Endpoint kList{"GET", "/evaluation_sets/%v/items"};
constexpr internal::Endpoint kCreate{"POST", "/evaluation_sets/%v/items"};
constexpr internal::Endpoint kRetrieve{"GET", "/evaluation_sets/%v/items/%v"};
// Shares its path with kRetrieve and kDelete, so the method alone tells the three apart; an update
// goes out as POST, not PUT or PATCH.
constexpr internal::Endpoint kUpdate{"POST", "/evaluation_sets/%v/items/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/evaluation_sets/%v/items/%v"};

}  // namespace

// The pointer is taken by value and moved on, so handing it down to NewEndpointClient adds no
// further reference count.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

// The constructor is explicit, so the client has to be named here; returning the bare pointer
// would not compile.
Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<EvaluationSetItemsListResponse>> RawClient::List(const Context& context, std::string_view set_id,
                                                                       const EvaluationSetItemsListRequest& request,
                                                                       const CallOptions& options) const {
  return internal::Send<EvaluationSetItemsListResponse>(base_, context, kList, request, options, set_id);
}

Result<core::Response<EvaluationSetItemsCreateResponse>> RawClient::Create(
    const Context& context, std::string_view set_id, const EvaluationSetItemsCreateRequest& request,
    const CallOptions& options) const {
  return internal::Send<EvaluationSetItemsCreateResponse>(base_, context, kCreate, request, options, set_id);
}

Result<core::Response<EvaluationSetItem>> RawClient::Retrieve(const Context& context, std::string_view set_id,
                                                              std::string_view item_id,
                                                              const EvaluationSetItemsRetrieveRequest& request,
                                                              const CallOptions& options) const {
  return internal::Send<EvaluationSetItem>(base_, context, kRetrieve, request, options, set_id, item_id);
}

Result<core::Response<EvaluationSetItem>> RawClient::Update(const Context& context, std::string_view set_id,
                                                            std::string_view item_id,
                                                            const EvaluationSetItemsUpdateRequest& request,
                                                            const CallOptions& options) const {
  // Both IDs are string views, so the compiler would accept them swapped. The set goes first
  // because its mark comes first in kUpdate.
  return internal::Send<EvaluationSetItem>(base_, context, kUpdate, request, options, set_id, item_id);
}

Result<core::Response<EvaluationSetItemsDeleteResponse>> RawClient::Delete(
    const Context& context, std::string_view set_id, std::string_view item_id,
    const EvaluationSetItemsDeleteRequest& request, const CallOptions& options) const {
  // The answer is a record of its own, not the item that Retrieve and Update return.
  return internal::Send<EvaluationSetItemsDeleteResponse>(base_, context, kDelete, request, options, set_id, item_id);
}

Result<EvaluationSetItemsListResponse> Client::List(const Context& context, std::string_view set_id,
                                                    const EvaluationSetItemsListRequest& request,
                                                    const CallOptions& options) const {
  // There is no error branch here: Body is handed the whole Result, failed or not, and gives back
  // the Result that the caller sees.
  return internal::Body(WithRawResponse.List(context, set_id, request, options));
}

Result<EvaluationSetItemsCreateResponse> Client::Create(const Context& context, std::string_view set_id,
                                                        const EvaluationSetItemsCreateRequest& request,
                                                        const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, set_id, request, options));
}

Result<EvaluationSetItem> Client::Retrieve(const Context& context, std::string_view set_id, std::string_view item_id,
                                           const EvaluationSetItemsRetrieveRequest& request,
                                           const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, set_id, item_id, request, options));
}

Result<EvaluationSetItem> Client::Update(const Context& context, std::string_view set_id, std::string_view item_id,
                                         const EvaluationSetItemsUpdateRequest& request,
                                         const CallOptions& options) const {
  return internal::Body(WithRawResponse.Update(context, set_id, item_id, request, options));
}

Result<EvaluationSetItemsDeleteResponse> Client::Delete(const Context& context, std::string_view set_id,
                                                        std::string_view item_id,
                                                        const EvaluationSetItemsDeleteRequest& request,
                                                        const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, set_id, item_id, request, options));
}

}  // namespace korvel::evaluationsetitems
