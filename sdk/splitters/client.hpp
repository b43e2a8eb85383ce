/*
 * Declares the splitter operations twice: on RawClient, which sends them, and on Client, which
 * forwards to its public RawClient and returns the record alone. A caller includes
 * sdk/splitters.hpp as well, since the records are only declared here. List, Retrieve and Update
 * can be called without a request, but Create cannot.
 */
#pragma once
// The splitter endpoint client. The library follows no pages. Its calls take
// the records of sdk/splitters.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// These declarations keep the record header, and the headers it includes in turn, out of code that
// only holds or passes on a client.
struct Splitter;
struct SplittersCreateRequest;
struct SplittersListRequest;
struct SplittersListResponse;
struct SplittersRetrieveRequest;
struct SplittersUpdateRequest;
}  // namespace korvel

namespace korvel::splitters {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // The template delays the use of SplittersListRequest until a call, when the type must be
  // complete. The empty request sets no page token, page size, sorting or workspace.
  template <class Request = SplittersListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<SplittersListResponse>> List(const Context& context, const SplittersListRequest& request,
                                                     const CallOptions& options = {}) const;
  // A request is required because a new splitter must have a name; the clone source and the
  // configuration are optional.
  Result<core::Response<Splitter>> Create(const Context& context, const SplittersCreateRequest& request,
                                          const CallOptions& options = {}) const;
  template <class Request = SplittersRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view splitter_id) const {
    // Three arguments select the overload with a request, so the short form cannot recurse.
    return Retrieve(context, splitter_id, Request{});
  }
  Result<core::Response<Splitter>> Retrieve(const Context& context, std::string_view splitter_id,
                                            const SplittersRetrieveRequest& request,
                                            const CallOptions& options = {}) const;
  // The empty request sets neither Name nor Config. To change something, fill in a request and use
  // the overload below.
  template <class Request = SplittersUpdateRequest>
  auto Update(const Context& context, std::string_view splitter_id) const {
    return Update(context, splitter_id, Request{});
  }
  Result<core::Response<Splitter>> Update(const Context& context, std::string_view splitter_id,
                                          const SplittersUpdateRequest& request, const CallOptions& options = {}) const;

 private:
  // The one data member: a RawClient holds nothing from one call to the next besides this.
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Constructed from the options given to Client, and used by the operations below as well as by
  // callers who want the whole response.
  RawClient WithRawResponse;

  template <class Request = SplittersListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<SplittersListResponse> List(const Context& context, const SplittersListRequest& request,
                                     const CallOptions& options = {}) const;
  // A new splitter holds a draft and no published version.
  Result<Splitter> Create(const Context& context, const SplittersCreateRequest& request,
                          const CallOptions& options = {}) const;
  // Sends no workspace, since the empty request leaves that member unset. To name one, pass a
  // request.
  template <class Request = SplittersRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view splitter_id) const {
    return Retrieve(context, splitter_id, Request{});
  }
  Result<Splitter> Retrieve(const Context& context, std::string_view splitter_id,
                            const SplittersRetrieveRequest& request, const CallOptions& options = {}) const;
  // Changes the draft only.
  template <class Request = SplittersUpdateRequest>
  auto Update(const Context& context, std::string_view splitter_id) const {
    return Update(context, splitter_id, Request{});
  }
  // Returns the Splitter as the service reports it after the call. A Splitter the caller fetched
  // earlier is a separate record and keeps its old values.
  Result<Splitter> Update(const Context& context, std::string_view splitter_id, const SplittersUpdateRequest& request,
                          const CallOptions& options = {}) const;
};

// Takes the pointer by value: a caller that keeps its own copy can build further clients from the
// same options.
Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::splitters
