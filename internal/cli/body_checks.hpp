#pragma once
// A body from the command line decoded into a request record, and what it
// loses on the way: members the record does not send, members it would send
// as null.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/error.hpp"
#include "sdk/json.hpp"
#include "sdk/value.hpp"

namespace cli {

// What a body loses on its way into a request record, found by comparing the
// body with the record's JSON form. Paths read "config.schema", "items[0].fileId".
struct BodyLosses {
  // Members with a value that the record does not send (a misspelt key, a
  // member the request does not have); null members carry nothing and are left out.
  std::vector<std::string> Dropped;
  // Members the body leaves out that the record would send as null, which
  // the service takes as "erase".
  std::vector<std::string> Nulled;
  // The body's top-level members with a value that the record sends.
  std::vector<std::string> Kept;
};
BodyLosses compareSentBody(const korvel::Value& body, const korvel::Value& sent);

// Refuses a body with Nulled members, and one whose Dropped members leave the
// request nothing of the body but what `added_by_flags` added (--name, where
// the body had none); else writes one warning line naming the Dropped ones to
// `warnings`.
korvel::Result<void> checkSentBody(std::string_view body, const korvel::Value& sent, std::ostream& warnings,
                                   const std::vector<std::string>& added_by_flags = {});

// A body for a request record must be an object: null reads as an empty
// request, which sends none of the members, or each of them as null.
korvel::Result<void> refuseNullBody(std::string_view body, std::string_view label);

// The body decoded into a request record (a failure is "<label>: <cause>"),
// then checkSentBody.
template <class Request>
korvel::Result<Request> decodeBody(std::string_view body, std::string_view label, std::ostream& warnings,
                                   const std::vector<std::string>& added_by_flags = {}) {
  KORVEL_TRY(refuseNullBody(body, label));
  Request request;
  if (auto decoded = korvel::FromJSON(body, request); !decoded) {
    return korvel::Fail(korvel::Error::Prefix(label, decoded.error()));
  }
  KORVEL_TRY(korvel::Value sent, korvel::ToValue(request));
  KORVEL_TRY(checkSentBody(body, sent, warnings, added_by_flags));
  return request;
}

}  // namespace cli
