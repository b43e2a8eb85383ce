/*
 * Builds the accessor of one kind by moving in its words and storing lambdas that forward to the
 * static functions and request types of Calls. The list adapters turn paging flags into a sort
 * query, copy it into a request record and hand runList a call that fetches a page; the write
 * adapters decode a body into a typed request before they call the service. No stored lambda keeps
 * a client or context, since both arrive with each call. What the lambdas do keep, the row
 * functions and the plural noun, is captured by value and so outlives accessorOf.
 */
#pragma once
// An accessor filled for one kind of the resource family (family.hpp): the
// kind's words, and the nine adapters over its endpoint calls. Each kind's
// file (extractors.cpp, classifiers.cpp, splitters.cpp, workflows.cpp) names
// its calls in a struct and fills its accessor here:
//
//   struct splitterCalls {
//     using ListRequest = korvel::SplittersListRequest;
//     ...
//   };
//   splitterKind splitterAccessor() {
//     return accessorOf<splitterKind, splitterCalls>({"splitter", "splitters", "spl_abc", "split", body_doc});
//   }

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/body_checks.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/resources/family.hpp"
#include "internal/output/list.hpp"

namespace cli {

// An aggregate filled by position. All five members are strings, so two swapped values still
// compile; in the example above "spl_abc" has to stay third to end up in exampleID.
struct kindWords {
  std::string noun;
  std::string plural;
  std::string example_id;
  std::string run_verb;
  std::string body_doc;
};

// A filled accessor: the words, and the nine adapters over the kind's calls.
template <class Kind, class Calls>
Kind accessorOf(kindWords words) {
  using S = typename Kind::Summary;
  using VS = typename Kind::VersionSummary;
  Kind kind;
  kind.noun = std::move(words.noun);
  kind.pluralNoun = std::move(words.plural);
  kind.exampleID = std::move(words.example_id);
  kind.runVerb = std::move(words.run_verb);
  kind.bodyDoc = std::move(words.body_doc);
  // Captures nothing, so it is copied freely into both rowFields and listFn. Its cells follow the
  // order of the id, name and created headers in listFn.
  auto row_fields = [](const S& summary) -> output::Row {
    return {summary.GetID(), summary.GetName(), output::relTime(summary.GetCreatedAt())};
  };
  // The version comes before the ID here, matching the headers in listVerFn.
  auto version_row = [](const VS& summary) -> output::Row {
    return {summary.GetVersion(), summary.GetID(), output::relTime(summary.GetCreatedAt())};
  };
  kind.rowFields = row_fields;
  // The plural is copied from kind because words.plural has already been moved from. The
  // assignment to pluralNoun must therefore stay above this line.
  kind.listFn = [row_fields, plural = kind.pluralNoun](const korvel::Context& context, App& app,
                                                       const korvel::client::Client& client,
                                                       const ListOptions& list) -> korvel::Result<void> {
    const output::PagingFlags& paging = list.Paging;
    // An error from processorListReqOpts returns here, before the first request goes out.
    KORVEL_TRY(processorListQuery query,
               processorListReqOpts({paging.SortBy, paging.Sort, paging.Limit, paging.PageToken}));
    typename Calls::ListRequest request;
    request.SortBy = query.SortBy;
    request.SortDir = query.SortDir;
    return runList(
        context, app, list,
        output::ListCall(request,
                         [&](const typename Calls::ListRequest& page, const korvel::CallOptions& call) {
                           // Captures by reference are fine for this inner lambda because it is
                           // used while runList is still running; the outer one is stored and must
                           // capture by value.
                           return Calls::resources(client).List(context, page, call);
                         },
                         row_fields,
                         {.Headers = {"id", "name", "created"}, .EmptyMessage = fmt::format("No {}.", plural)}));
  };
  kind.getFn = [](const korvel::Context& context, const korvel::client::Client& client, const std::string& id) {
    return Calls::retrieve(context, client, id);
  };
  kind.listVerFn = [version_row](const korvel::Context& context, App& app, const korvel::client::Client& client,
                                 const std::string& id, const ListOptions& list) -> korvel::Result<void> {
    const output::PagingFlags& paging = list.Paging;
    // Versions pass no sort field, so only the direction is copied into the request.
    KORVEL_TRY(processorListQuery query, processorVersionListReqOpts({paging.Sort, paging.Limit, paging.PageToken}));
    typename Calls::VersionListRequest request;
    request.SortDir = query.SortDir;
    return runList(
        context, app, list,
        output::ListCall(request,
                         [&](const typename Calls::VersionListRequest& page, const korvel::CallOptions& call) {
                           return Calls::versions(client).List(context, id, page, call);
                         },
                         version_row, {.Headers = {"version", "id", "created"}, .EmptyMessage = "No versions."}));
  };
  kind.getVerFn = [](const korvel::Context& context, const korvel::client::Client& client, const std::string& id,
                     const std::string& version) { return Calls::retrieveVersion(context, client, id, version); };
  kind.verRowFn = version_row;
  kind.createFn = [](const korvel::Context& context, const korvel::client::Client& client, std::string_view body,
                     std::ostream& warnings,
                     const std::vector<std::string>& added_by_flags) -> korvel::Result<typename Kind::Resource> {
    // Decoding comes first, so a body that does not fit the request record fails without reaching
    // the service.
    KORVEL_TRY(auto request, decodeBody<typename Calls::CreateRequest>(body, "decode body", warnings, added_by_flags));
    return Calls::resources(client).Create(context, request);
  };
  kind.updateFn = [](const korvel::Context& context, const korvel::client::Client& client, const std::string& id,
                     std::string_view body, std::ostream& warnings,
                     const std::vector<std::string>& added_by_flags) -> korvel::Result<typename Kind::Resource> {
    KORVEL_TRY(auto request, decodeBody<typename Calls::UpdateRequest>(body, "decode body", warnings, added_by_flags));
    return Calls::resources(client).Update(context, id, request);
  };
  kind.createVerFn = [](const korvel::Context& context, const korvel::client::Client& client, const std::string& id,
                        std::string_view body, std::ostream& warnings,
                        const std::vector<std::string>& added_by_flags) -> korvel::Result<typename Kind::Version> {
    KORVEL_TRY(auto request,
               decodeBody<typename Calls::VersionCreateRequest>(body, "decode body", warnings, added_by_flags));
    // The id names the parent resource, and the result is a Kind::Version rather than a
    // Kind::Resource.
    return Calls::versions(client).Create(context, id, request);
  };
  return kind;
}

}  // namespace cli
