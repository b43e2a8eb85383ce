/*
 * Declares the processor-run client in two forms with matching operations, one giving the full
 * response and one only the record. Client owns a RawClient by value and, in the source file,
 * routes its calls through it, so both forms work from the same options. Operations whose request
 * may be left at its defaults have a template shorthand that builds an empty request and forwards
 * to the full overload. The records are forward-declared, which keeps their header out of every
 * file that merely holds a client.
 */
#pragma once
// The processor-run endpoint client of the older processor API. The library
// follows no pages. Its calls take the records of sdk/legacy_runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// A caller needs the full definitions from the records header before it makes a call, since
// requests are built and results returned by value.
struct ProcessorRunCancelRequest;
struct ProcessorRunCancelResponse;
struct ProcessorRunCreateRequest;
struct ProcessorRunCreateResponse;
struct ProcessorRunDeleteRequest;
struct ProcessorRunDeleteResponse;
struct ProcessorRunGetRequest;
struct ProcessorRunGetResponse;
struct ProcessorRunListRequest;
struct ProcessorRunListResponse;
}  // namespace korvel

namespace korvel::processorrun {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  // Explicit, so a shared pointer to options does not silently convert into a client where one is
  // expected.
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // Request is not deducible from the arguments, so it takes its default. Being a template
  // parameter, it also delays the need for a complete ProcessorRunListRequest until the shorthand
  // is used.
  template <class Request = ProcessorRunListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<ProcessorRunListResponse>> List(const Context& context, const ProcessorRunListRequest& request,
                                                        const CallOptions& options = {}) const;
  // Has no shorthand: the caller has to supply the request.
  Result<core::Response<ProcessorRunCreateResponse>> Create(const Context& context,
                                                            const ProcessorRunCreateRequest& request,
                                                            const CallOptions& options = {}) const;
  // The temporary request lives until the full call returns, so binding it to the const reference
  // there is valid for the length of that call.
  template <class Request = ProcessorRunGetRequest>
  auto Get(const Context& context, std::string_view id) const {
    return Get(context, id, Request{});
  }
  Result<core::Response<ProcessorRunGetResponse>> Get(const Context& context, std::string_view id,
                                                      const ProcessorRunGetRequest& request,
                                                      const CallOptions& options = {}) const;
  template <class Request = ProcessorRunDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<core::Response<ProcessorRunDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                            const ProcessorRunDeleteRequest& request,
                                                            const CallOptions& options = {}) const;
  // With a context and an id only this template matches; the three-argument call inside it
  // resolves to the overload below.
  template <class Request = ProcessorRunCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  Result<core::Response<ProcessorRunCancelResponse>> Cancel(const Context& context, std::string_view id,
                                                            const ProcessorRunCancelRequest& request,
                                                            const CallOptions& options = {}) const;

 private:
  // Set once in the constructor and used by every operation; the operations are const and do not
  // replace it.
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Held by value, so copying a Client copies its raw client too.
  RawClient WithRawResponse;

  template <class Request = ProcessorRunListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  // The default for options is stated only in this declaration; the definition in the source file
  // must not repeat it.
  Result<ProcessorRunListResponse> List(const Context& context, const ProcessorRunListRequest& request,
                                        const CallOptions& options = {}) const;
  Result<ProcessorRunCreateResponse> Create(const Context& context, const ProcessorRunCreateRequest& request,
                                            const CallOptions& options = {}) const;
  template <class Request = ProcessorRunGetRequest>
  auto Get(const Context& context, std::string_view id) const {
    return Get(context, id, Request{});
  }
  Result<ProcessorRunGetResponse> Get(const Context& context, std::string_view id,
                                      const ProcessorRunGetRequest& request, const CallOptions& options = {}) const;
  // Sends a default request; use the full overload when the call needs its own request fields or
  // CallOptions.
  template <class Request = ProcessorRunDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<ProcessorRunDeleteResponse> Delete(const Context& context, std::string_view id,
                                            const ProcessorRunDeleteRequest& request,
                                            const CallOptions& options = {}) const;
  template <class Request = ProcessorRunCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  Result<ProcessorRunCancelResponse> Cancel(const Context& context, std::string_view id,
                                            const ProcessorRunCancelRequest& request,
                                            const CallOptions& options = {}) const;
};

// Does the same as calling the Client constructor directly.
Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::processorrun
