#pragma once
// The resource command family: extractors, classifiers, splitters and
// workflows share one command tree (list, get, create, update, versions list,
// get and create), built from an accessor that holds a kind's words and the
// few functions that call the kind's endpoint clients.
//
// The accessor is a class template over the kind's four records: the resource
// R, its list summary S, a version V and a version summary VS. Its builders are
// compiled once per kind (family.cpp instantiates the four); the four
// accessors are filled in accessors.cpp.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "internal/cli/render.hpp"
#include "internal/output/list.hpp"
#include "internal/output/output.hpp"
#include "sdk/classifiers.hpp"
#include "sdk/client/client.hpp"
#include "sdk/extractors.hpp"
#include "sdk/files.hpp"
#include "sdk/splitters.hpp"
#include "sdk/value.hpp"
#include "sdk/workflows.hpp"

namespace cli {

// The sorting flags of `list`, as the kind's list function reads them; the
// list loop sends each page's size and token itself.
struct listProcessorsOptions {
  std::string SortBy;
  std::string SortDir;
};

// The same for `versions list`, which the service sorts by creation only.
struct listProcessorVersionsOptions {
  std::string SortDir;
};

// The sort fields of a list request, each absent when its flag is unset.
struct ProcessorListQuery {
  std::optional<korvel::SortBy> SortBy;
  std::optional<korvel::SortDir> SortDir;
};

// Errors "--sort-by: ..." and "--sort: ..." for values the enumerations do not have.
korvel::Result<ProcessorListQuery> processorListReqOpts(const listProcessorsOptions& options);
korvel::Result<ProcessorListQuery> processorVersionListReqOpts(const listProcessorVersionsOptions& options);

// The body, a JSON object, carries `field` as one of the allowed texts.
korvel::Result<void> requireJSONEnum(std::string_view body, std::string_view field,
                                     const std::vector<std::string>& allowed);
// The flag of a lower-camel-case JSON field: "releaseType" gives "release-type".
std::string flagName(std::string_view field);
// The two examples of `versions create`: named deploys for workflows, releases otherwise.
std::vector<Example> versionCreateExamples(const std::string& noun, const std::string& plural,
                                           const std::string& example_id);

template <class R, class S, class V, class VS>
struct processorAccessor {
  using Client = korvel::client::Client;
  using Context = korvel::Context;
  using Resource = R;
  using Summary = S;
  using Version = V;
  using VersionSummary = VS;

  std::string noun;        // "extractor"; "workflow" also selects the named-deploy form of versions create
  std::string pluralNoun;  // the group's name
  std::string exampleID;
  std::string runVerb;  // the command that runs the resource, named in list's See also
  std::string bodyDoc;  // the request-body paragraph of create and update
  std::function<output::TableRow(const S&)> rowFields;
  // The listing of the kind's resources through the one list call, each
  // row's cells made by rowFields.
  std::function<korvel::Result<void>(const Context&, App&, const Client&, const ListOptions&)> listFn;
  std::function<korvel::Result<R>(const Context&, const Client&, const std::string& id)> getFn;
  // The listing of one resource's versions, each row's cells made by verRowFn.
  std::function<korvel::Result<void>(const Context&, App&, const Client&, const std::string& id, const ListOptions&)>
      listVerFn;
  std::function<korvel::Result<V>(const Context&, const Client&, const std::string& id, const std::string& version)>
      getVerFn;
  std::function<output::TableRow(const VS&)> verRowFn;
  // The body functions decode the JSON body into the kind's request record;
  // what the record drops is reported on `warnings`, and a body that keeps
  // nothing but the members its flags added (`added_by_flags`) is refused.
  using FlagMembers = std::vector<std::string>;
  std::function<korvel::Result<R>(const Context&, const Client&, std::string_view body, std::ostream& warnings,
                                  const FlagMembers& added_by_flags)>
      createFn;
  std::function<korvel::Result<R>(const Context&, const Client&, const std::string& id, std::string_view body,
                                  std::ostream& warnings, const FlagMembers& added_by_flags)>
      updateFn;
  std::function<korvel::Result<V>(const Context&, const Client&, const std::string& id, std::string_view body,
                                  std::ostream& warnings, const FlagMembers& added_by_flags)>
      createVerFn;

  CommandDoc doc(App& app) const;
  CommandDoc listDoc(App& app) const;
  CommandDoc getDoc(App& app) const;
  CommandDoc createDoc(App& app) const;
  CommandDoc updateDoc(App& app) const;
  CommandDoc versionsDoc(App& app) const;
  CommandDoc versionsListDoc(App& app) const;
  CommandDoc versionsGetDoc(App& app) const;
  CommandDoc versionsCreateDoc(App& app) const;
};

using ExtractorKind = processorAccessor<korvel::Extractor, korvel::ExtractorSummary, korvel::ExtractorVersion,
                                        korvel::ExtractorVersionSummary>;
using ClassifierKind = processorAccessor<korvel::Classifier, korvel::ClassifierSummary, korvel::ClassifierVersion,
                                         korvel::ClassifierVersionSummary>;
using SplitterKind = processorAccessor<korvel::Splitter, korvel::SplitterSummary, korvel::SplitterVersion,
                                       korvel::SplitterVersionSummary>;
using WorkflowKind = processorAccessor<korvel::Workflow, korvel::WorkflowSummary, korvel::WorkflowVersion,
                                       korvel::WorkflowVersionSummary>;

extern template struct processorAccessor<korvel::Extractor, korvel::ExtractorSummary, korvel::ExtractorVersion,
                                         korvel::ExtractorVersionSummary>;
extern template struct processorAccessor<korvel::Classifier, korvel::ClassifierSummary, korvel::ClassifierVersion,
                                         korvel::ClassifierVersionSummary>;
extern template struct processorAccessor<korvel::Splitter, korvel::SplitterSummary, korvel::SplitterVersion,
                                         korvel::SplitterVersionSummary>;
extern template struct processorAccessor<korvel::Workflow, korvel::WorkflowSummary, korvel::WorkflowVersion,
                                         korvel::WorkflowVersionSummary>;

// The four kinds (accessors.cpp).
ExtractorKind extractorAccessor();
ClassifierKind classifierAccessor();
SplitterKind splitterAccessor();
WorkflowKind workflowAccessor();

// The body help of a processor kind: the fixed head, then the kind's
// configuration field list.
std::string processorBodyDoc(std::string_view config_fields);

}  // namespace cli
