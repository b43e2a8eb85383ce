#include "sdk/internal/endpoint.hpp"

#include <fmt/format.h>

#include "sdk/core/environment.hpp"
#include "sdk/status_errors.hpp"

namespace korvel::internal {
namespace {

bool HasBodyFields(const RecordInfo& record) {
  for (const FieldInfo& field : record.fields) {
    if (field.spec.placement.where == Where::Body) return true;
  }
  return false;
}

// The header fields of the request record (the workspace). A field that is
// set replaces the value the client's headers hold: a server reading the
// first of two workspaces would act in the wrong one.
void AddHeaderFields(core::HeaderMap& headers, const RecordInfo& record, const void* value) {
  std::vector<std::string> texts;
  for (const FieldInfo& field : record.fields) {
    if (field.spec.placement.where != Where::Header) continue;
    texts.clear();
    field.ops->query_texts(field.Get(value), field.spec.placement, texts);
    if (!texts.empty()) headers.SetValues(field.spec.placement.name, std::move(texts));
  }
}

// The base URL and the endpoint's path joined by exactly one slash.
std::string JoinURL(std::string base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!path.starts_with('/')) base.push_back('/');
  return base.append(path);
}

// The client of every endpoint client built without one: one connection pool
// for the whole process, so that clients made apart reuse each other's
// connections. It is safe to share between threads.
const std::shared_ptr<core::HTTPClient>& DefaultHTTPClient() {
  static const std::shared_ptr<core::HTTPClient> client = core::NewHTTPClient();
  return client;
}

}  // namespace

EndpointClient NewEndpointClient(std::shared_ptr<const core::RequestOptions> options) {
  if (!options) options = std::make_shared<const core::RequestOptions>();
  auto caller =
      NewCaller(CallerConfig{options->HTTPClient ? options->HTTPClient : DefaultHTTPClient(), options->MaxAttempts});
  std::string base_url = options->BaseURL;
  return EndpointClient{std::move(options), std::move(base_url), std::move(caller)};
}

core::QueryMap QueryValues(const RecordInfo& record, const void* value) {
  core::QueryMap query;
  std::vector<std::string> texts;
  for (const FieldInfo& field : record.fields) {
    const Placement& placement = field.spec.placement;
    if (placement.where != Where::Query) continue;
    const void* member = field.Get(value);
    if (placement.omit_empty && field.ops->query_empty(member)) continue;
    texts.clear();
    field.ops->query_texts(member, placement, texts);
    if (texts.empty()) continue;
    auto& values = query[std::string(placement.name)];
    for (auto& text : texts) values.push_back(std::move(text));
  }
  return query;
}

Result<CallResponse> CallEndpoint(const EndpointClient& client, const Context& context, const Endpoint& endpoint,
                                  std::span<const PathArg> path_args, const EndpointRequest& request,
                                  const EndpointResponse& response, const CallOptions& options) {
  const core::RequestOptions call = core::NewRequestOptions(std::span<const core::RequestOption>(options));

  KORVEL_TRY(std::string path, EncodeURLArgs(endpoint.path, path_args));
  std::string url = JoinURL(ResolveBaseURL({call.BaseURL, client.baseURL, core::DefaultBaseURL}), path);

  core::HeaderMap headers = CallHeaders(*client.options, call);
  CallBody body;
  if (request.record != nullptr) {
    const RecordInfo& record = *request.record;
    if (auto query = QueryValues(record, request.value); !query.empty()) {
      url.push_back('?');
      url += EncodeQuery(query);
    }
    AddHeaderFields(headers, record, request.value);
    if (request.raw_body == nullptr && HasBodyFields(record)) {
      headers.Add("Content-Type", "application/json");
      body.json = [&record, value = request.value]() -> Result<std::string> {
        JSONWriter writer;
        if (!EncodeRecord(writer, record, value)) return Fail(*writer.error());
        return writer.Take();
      };
    }
  }
  if (request.raw_body != nullptr) {
    headers.Set("Content-Type", request.raw_content_type);
    body.raw = request.raw_body;
  }

  CallParams params;
  params.URL = std::move(url);
  params.Method = std::string(endpoint.method);
  params.MaxAttempts = call.MaxAttempts;
  params.Headers = std::move(headers);
  params.QueryParameters = call.QueryParameters;
  params.Client = call.HTTPClient;
  params.Request = std::move(body);
  params.Response.type_name = fmt::format("**{}", response.type_name);
  params.Response.decode = [&response, rows = call.PageRows.get()](std::string body) {
    return DecodeJSONBody(std::move(body), DecodeMode::First, *response.ops, response.out, rows);
  };
  // Each call decodes with its own copy of the table.
  params.ErrorDecoder = NewErrorDecoder(korvel::ErrorCodes());
  return client.caller.Call(context, params);
}

}  // namespace korvel::internal
