#pragma once
// The layout of the SDK's interface types, as the compiler that built the
// library measured them, checked in the compilation of every program that
// includes the installed SDK. A program compiled otherwise (another compiler
// whose standard library lays out a type otherwise, a flag such as
// -D_GLIBCXX_USE_CXX11_ABI=0) would hand the library the bytes of one type
// as another's and crash far from the cause; the check stops its compilation
// instead, on one line. error.hpp checks the types it declares; the header
// every endpoint client includes, those of a call and the containers records
// are made of, so that a program of single headers is checked too;
// sdk/korvel.hpp the rest. Each checks only when the one before passed, so
// that a difference in what every type is made of is reported once.
//
// The numbers are in sdk/internal/recorded_layout.hpp: in the tree that builds
// the library, where its programs are compiled alike, that file records
// nothing and nothing is checked; the installed package holds in its place the
// one the build wrote (sdk/internal/layout_gen.cpp).

#include <cstddef>

#include "sdk/internal/recorded_layout.hpp"

// X(Name, type...): the types of error.hpp and of what they are made of.
#define KORVEL_LAYOUT_BASE_TYPES_(X)                            \
  X(String, std::string)                                        \
  X(SharedDetail, std::shared_ptr<const ::korvel::ErrorDetail>) \
  X(Error, ::korvel::Error)                                     \
  X(ResultVoid, ::korvel::Result<void>)                         \
  X(ResultString, ::korvel::Result<std::string>)

// X(Name, type...): what every call takes and the containers every record is
// made of (a debugging library changes a vector's layout, not a string's).
#define KORVEL_LAYOUT_CALL_TYPES_(X)                               \
  X(Context, ::korvel::Context)                                    \
  X(HeaderMap, ::korvel::core::HeaderMap)                          \
  X(RequestOption, ::korvel::core::RequestOption)                  \
  X(CallOptions, ::korvel::CallOptions)                            \
  X(RequestOptions, ::korvel::core::RequestOptions)                \
  X(HTTPClientConfig, ::korvel::core::HTTPClientConfig)            \
  X(VectorString, std::vector<std::string>)                        \
  X(OptionalString, std::optional<std::string>)                    \
  X(OptionalVectorString, std::optional<std::vector<std::string>>) \
  X(MapStringString, std::map<std::string, std::string>)

// X(Name, type...): the rest of what a program hands the library or takes
// from it: values, the clients, records of every kind of
// member, the Results of records, paging.
#define KORVEL_LAYOUT_TYPES_(X)                                                     \
  X(Value, ::korvel::Value)                                                         \
  X(Time, ::korvel::Time)                                                           \
  X(APIError, ::korvel::core::APIError)                                             \
  X(FileParam, ::korvel::FileParam)                                                 \
  X(Client, ::korvel::client::Client)                                               \
  X(FilesClient, ::korvel::files::Client)                                           \
  X(FilesRawClient, ::korvel::files::RawClient)                                     \
  X(ExtractRunsClient, ::korvel::extractruns::Client)                               \
  X(File, ::korvel::File)                                                           \
  X(FileSummary, ::korvel::FileSummary)                                             \
  X(FilesListRequest, ::korvel::FilesListRequest)                                   \
  X(FilesListResponse, ::korvel::FilesListResponse)                                 \
  X(ExtractRun, ::korvel::ExtractRun)                                               \
  X(ExtractRunsCreateRequest, ::korvel::ExtractRunsCreateRequest)                   \
  X(ParseRun, ::korvel::ParseRun)                                                   \
  X(EditJSON, ::korvel::EditJSON)                                                   \
  X(LegacyJSONOutput, ::korvel::LegacyJSONOutput)                                   \
  X(LegacyProcessorOutput, ::korvel::LegacyProcessorOutput)                         \
  X(WorkflowRun, ::korvel::WorkflowRun)                                             \
  X(ResultFile, ::korvel::Result<::korvel::File>)                                   \
  X(ResultFilesListResponse, ::korvel::Result<::korvel::FilesListResponse>)         \
  X(ResultExtractRun, ::korvel::Result<::korvel::ExtractRun>)                       \
  X(ResultFileResponse, ::korvel::Result<::korvel::core::Response<::korvel::File>>) \
  X(PageOptions, ::korvel::PageOptions)                                             \
  X(PageRows, ::korvel::PageRows<::korvel::FileSummary>)                            \
  X(Pager, ::korvel::Pager<::korvel::FilesListRequest, ::korvel::FilesListResponse>)

namespace korvel::internal {

struct TypeLayout {
  std::size_t size;
  std::size_t align;
};

template <class T>
constexpr bool LaidOutAs(TypeLayout recorded) {
  return sizeof(T) == recorded.size && alignof(T) == recorded.align;
}

}  // namespace korvel::internal

#if KORVEL_LAYOUT_RECORDED
#define KORVEL_LAYOUT_MATCHES_(name, ...) &&::korvel::internal::LaidOutAs<__VA_ARGS__>(KORVEL_RECORDED_LAYOUT_##name)
#define KORVEL_LAYOUT_MESSAGE_                                                                           \
  "korvel: this compilation lays out the SDK's types otherwise than the one that built libkorvel_sdk.a " \
  "(" KORVEL_LAYOUT_RECORDED_BY "): build the program with that compiler and its standard library settings"
#define KORVEL_CHECK_BASE_LAYOUT_()                                                                  \
  namespace korvel::internal {                                                                       \
  inline constexpr bool kBaseLayoutMatches = true KORVEL_LAYOUT_BASE_TYPES_(KORVEL_LAYOUT_MATCHES_); \
  }                                                                                                  \
  static_assert(::korvel::internal::kBaseLayoutMatches, KORVEL_LAYOUT_MESSAGE_)
#define KORVEL_CHECK_CALL_LAYOUT_()                                                    \
  namespace korvel::internal {                                                         \
  inline constexpr bool kCallLayoutMatches =                                           \
      !kBaseLayoutMatches || (true KORVEL_LAYOUT_CALL_TYPES_(KORVEL_LAYOUT_MATCHES_)); \
  }                                                                                    \
  static_assert(::korvel::internal::kCallLayoutMatches, KORVEL_LAYOUT_MESSAGE_)
#define KORVEL_CHECK_LAYOUT_()                                                                           \
  namespace korvel::internal {                                                                           \
  inline constexpr bool kLayoutMatches =                                                                 \
      !kBaseLayoutMatches || !kCallLayoutMatches || (true KORVEL_LAYOUT_TYPES_(KORVEL_LAYOUT_MATCHES_)); \
  }                                                                                                      \
  static_assert(::korvel::internal::kLayoutMatches, KORVEL_LAYOUT_MESSAGE_)
#else
#define KORVEL_CHECK_BASE_LAYOUT_() static_assert(true)
#define KORVEL_CHECK_CALL_LAYOUT_() static_assert(true)
#define KORVEL_CHECK_LAYOUT_() static_assert(true)
#endif
