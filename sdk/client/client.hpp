#pragma once
// The aggregate client: one endpoint client per resource of the service, all
// over one shared options record, and the five synchronous document calls.
// Its header declares the records of the calls without defining them; a
// program includes sdk/korvel.hpp, which defines them all, or the record
// headers that each endpoint client's header names for its calls:
//
//   auto api = korvel::client::NewClient({korvel::option::WithToken(key),
//                                         korvel::option::WithBaseURL(url)});
//   auto run = api.ExtractRuns.Retrieve(ctx, "exr_1");

#include <memory>
#include <vector>

// Written by the build from its list of endpoint clients (sdk/CMakeLists.txt).
#include "sdk/client/endpoint_clients.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/internal/endpoint_client.hpp"

// The records of the document calls, in sdk/request_bodies.hpp,
// sdk/edit_runs.hpp and sdk/runs.hpp; each endpoint client's header names the
// headers of its own.
namespace korvel {
struct ClassifyRequest;
struct ClassifyRun;
struct EditRequest;
struct EditRun;
struct ExtractRequest;
struct ExtractRun;
struct ParseRequest;
struct ParseRun;
struct SplitRequest;
struct SplitRun;
}  // namespace korvel

namespace korvel::client {

// The synchronous document calls, each also returning the status and headers.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<ParseRun>> Parse(const Context& context, const ParseRequest& request,
                                         const CallOptions& options = {}) const;
  Result<core::Response<EditRun>> Edit(const Context& context, const EditRequest& request,
                                       const CallOptions& options = {}) const;
  Result<core::Response<ExtractRun>> Extract(const Context& context, const ExtractRequest& request,
                                             const CallOptions& options = {}) const;
  Result<core::Response<ClassifyRun>> Classify(const Context& context, const ClassifyRequest& request,
                                               const CallOptions& options = {}) const;
  Result<core::Response<SplitRun>> Split(const Context& context, const SplitRequest& request,
                                         const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Fields in the order they are built. Read only after NewClient, so one client
// serves several threads at once.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;
  // One member per entry of the build's list of endpoint clients, named as the
  // entry says: Files (files::Client), ExtractRuns (extractruns::Client), ...
#define KORVEL_CLIENT_MEMBER_(folder, Member) folder::Client Member;
  KORVEL_ENDPOINT_CLIENTS_(KORVEL_CLIENT_MEMBER_)
#undef KORVEL_CLIENT_MEMBER_

  // Each sends one document with its processing request and answers with the run.
  Result<ParseRun> Parse(const Context& context, const ParseRequest& request, const CallOptions& options = {}) const;
  Result<EditRun> Edit(const Context& context, const EditRequest& request, const CallOptions& options = {}) const;
  Result<ExtractRun> Extract(const Context& context, const ExtractRequest& request,
                             const CallOptions& options = {}) const;
  Result<ClassifyRun> Classify(const Context& context, const ClassifyRequest& request,
                               const CallOptions& options = {}) const;
  Result<SplitRun> Split(const Context& context, const SplitRequest& request, const CallOptions& options = {}) const;

  // The client-level options that every endpoint client shares (the client
  // factory's tests read what it built).
  const core::RequestOptions& Options() const { return *options_; }

 private:
  // The one client-level record that every endpoint client holds too.
  std::shared_ptr<const core::RequestOptions> options_;
};

// Applies the options in order (a later option of a kind wins) to one record
// and builds every client over it. Sends nothing and cannot fail.
Client NewClient(const std::vector<core::RequestOption>& options = {});

}  // namespace korvel::client
