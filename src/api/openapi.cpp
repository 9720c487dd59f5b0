/*
 * Builds the OpenAPI description of the HTTP API as a JSON tree and hands it out as one fixed
 * text. Small helpers return fragments (types, parameters, success and error answers), and
 * document() nests them into paths, schemas and the security scheme. Paths name their schemas
 * through "$ref" alone, so a name given to ref() must also be a key of the schemas object for the
 * reference to resolve. openApiDocument() is the entry from outside: it renders the tree on its
 * first call and returns the same string afterwards.
 */
#include <nlohmann/json.hpp>

#include "api/http_api.h"

namespace virivu::api {

namespace {

using nlohmann::json;

// ref("Error") gives {"$ref": "#/components/schemas/Error"}. The prefix is made a std::string so
// that + joins it with the name.
json ref(const char* name) { return {{"$ref", std::string("#/components/schemas/") + name}}; }

// Gives a responses object with one entry for each code passed, with the shared Error schema as
// the body. A code must be a key of kWhat, because at() throws std::out_of_range for one that is
// not; a new status needs its text there first.
json errors(std::initializer_list<const char*> codes) {
  static const std::map<std::string, const char*> kWhat = {
      {"400", "a field is missing or out of range (field names it)"},
      {"401", "no bearer token, or one that is not known"},
      {"403", "the token lacks the scope, or the request comes from a page of another site"},
      {"404", "not found"},
      {"409", "a call of this PIN is waiting to be imported"},
      {"413", "the body is over 4096 bytes"},
      {"429", "over the token's rate; Retry-After gives the seconds to wait"},
      {"503", "a table or the drop directory cannot be used now"}};
  // json::object() makes an empty list of codes come out as {}; a default json would be null.
  json out = json::object();
  for (const char* c : codes)
    out[c] = {{"description", kWhat.at(c)},
              {"content", {{"application/json", {{"schema", ref("Error")}}}}}};
  return out;
}

// The answer of a call that succeeded; document() puts it beside the error entries through with().
json ok(const char* what, json schema) {
  return {{"description", what}, {"content", {{"application/json", {{"schema", std::move(schema)}}}}}};
}

// Query parameters can rely on the default for required. OpenAPI demands true for a parameter in
// the path, so pin in /pins/{pin} passes it explicitly.
json param(const char* name, const char* in, const char* what, json schema, bool required = false) {
  return {{"name", name},
          {"in", in},
          {"description", what},
          {"required", required},
          {"schema", std::move(schema)}};
}

// Works on its own copy of j, so calls can be nested in one expression and the caller's object
// stays as it was: callFields gains no station when CallList is made from it. A key already there
// is overwritten.
json with(json j, const char* key, json value) {
  j[key] = std::move(value);
  return j;
}

json str() { return {{"type", "string"}}; }
// A list of types means either one fits, so a reader of the answer must be ready for null here.
json optStr() { return {{"type", {"string", "null"}}}; }
// Nullable as well: the format applies to the text, and a null value still fits.
json date() { return {{"type", {"string", "null"}}, {"format", "date"}}; }
json integer() { return {{"type", "integer"}}; }

json document() {
  // The name "bearer" must match the key under securitySchemes below. /openapi.json does not use
  // this value, so it is described as needing no token.
  json secured = json::array({{{"bearer", json::array()}}});
  // The fields an open call and a past call share. Both CallList and HistoryPage start from them,
  // so a field added here shows up in both.
  json callFields = {{"reference", integer()}, {"pin", str()},       {"customer", integer()},
                     {"phone", str()},         {"date", date()},     {"time", str()},
                     {"technician", str()},    {"category1", str()}, {"category2", str()}};
  // A copy, so that the closing fields added next stay out of CallList.
  json history = callFields;
  for (const char* k : {"comments", "resolution", "closed_by", "end_time"}) history[k] = str();
  history["end_date"] = date();
  // Each operation that needs a token joins its own error codes with one success entry. The codes
  // differ by route: 409 and 413 stand only under posting a call, 404 only under the PIN lookup.
  json paths = {
      {"/calls",
       {{"post",
         {{"summary", "Open a call: a call file in the drop directory, imported by the stations"},
          {"security", secured},
          {"requestBody",
           {{"required", true}, {"content", {{"application/json", {{"schema", ref("NewCall")}}}}}}},
          {"responses", with(errors({"400", "401", "403", "409", "413", "429", "503"}), "201",
                             ok("the call file is in the drop directory", ref("CallFile")))}}},
        {"get",
         {{"summary", "The waiting calls of the log, or the open calls"},
          {"security", secured},
          {"parameters",
           json::array({param("state", "query", "waiting or open",
                              {{"type", "string"}, {"enum", {"waiting", "open"}}}, true)})},
          {"responses", with(errors({"400", "401", "403", "429", "503"}), "200",
                             ok("the calls", ref("CallList")))}}}}},
      {"/pins/{pin}",
       {{"get",
         {{"summary", "A PIN holder, as the PIN display shows it (deleted holders are not found)"},
          {"security", secured},
          {"parameters", json::array({param("pin", "path", "11 digits",
                                            {{"type", "string"}, {"pattern", "^[0-9]{11}$"}}, true)})},
          {"responses", with(errors({"400", "401", "403", "404", "429", "503"}), "200",
                             ok("the PIN holder", ref("PinHolder")))}}}}},
      {"/history",
       {{"get",
         {{"summary", "Past calls, newest first, paged"},
          {"security", secured},
          {"parameters",
           json::array(
               {param("pin", "query", "only this PIN's calls",
                      {{"type", "string"}, {"pattern", "^[0-9]{11}$"}}),
                param("from", "query", "calls on or after this day",
                      {{"type", "string"}, {"format", "date"}}),
                param("to", "query", "calls on or before this day",
                      {{"type", "string"}, {"format", "date"}}),
                param("limit", "query", "calls per page (1 to 500, 50 when not given)",
                      {{"type", "integer"}, {"minimum", 1}, {"maximum", 500}}),
                param("offset", "query", "calls to skip", {{"type", "integer"}, {"minimum", 0}})})},
          {"responses", with(errors({"400", "401", "403", "429", "503"}), "200",
                             ok("a page of the history", ref("HistoryPage")))}}}}},
      {"/openapi.json",
       {{"get",
         {{"summary", "This description"}, {"responses", {{"200", {{"description", "OpenAPI 3"}}}}}}}}}};
  // In nested braces nlohmann::json makes an object of a list whose elements are all pairs
  // starting with a string, and an array of other lists: {"pin", "station"} becomes an array of
  // two strings. json::array() states the array where it must not depend on that rule.
  json schemas = {
      {"Error",
       {{"type", "object"},
        {"required", {"error", "message"}},
        {"properties", {{"error", str()}, {"message", str()}, {"field", str()}}}}},
      {"NewCall",
       {{"type", "object"},
        {"required", {"pin", "station"}},
        {"additionalProperties", false},
        {"properties",
         {{"pin", {{"type", "string"}, {"pattern", "^[0-9]{11}$"}}},
          {"station",
           {{"oneOf", json::array({{{"type", "integer"}, {"minimum", 1}, {"maximum", 99999999}},
                                   {{"type", "string"}, {"pattern", "^[0-9]{1,8}$"}}})}}},
          {"categories",
           {{"type", "array"},
            {"description",
             "incoming category numbers (records of INLOG), increasing; the first two become the "
             "log entry's categories"},
            {"items", {{"type", "integer"}, {"minimum", 1}}}}},
          {"phone",
           {{"type", "string"}, {"maxLength", 20}, {"description", "the number the caller typed"}}}}}}},
      {"CallFile",
       {{"type", "object"},
        {"properties",
         {{"file", str()},
          {"pin", str()},
          {"station", str()},
          {"categories", {{"type", "array"}, {"items", integer()}}},
          {"phone", str()}}}}},
      {"CallList",
       {{"type", "object"},
        {"properties",
         {{"state", str()},
          {"calls",
           {{"type", "array"},
            {"items",
             {{"type", "object"},
              {"properties", with(with(callFields, "station", str()), "age_seconds",
                                  {{"type", {"integer", "null"}}})}}}}}}}}},
      {"HistoryPage",
       {{"type", "object"},
        {"properties",
         {{"total", integer()},
          {"offset", integer()},
          {"limit", integer()},
          {"calls", {{"type", "array"}, {"items", {{"type", "object"}, {"properties", history}}}}}}}}},
      {"PinHolder",
       {{"type", "object"},
        {"properties",
         {{"pin", str()},
          {"first_name", str()},
          {"last_name", str()},
          {"company", str()},
          {"customer",
           {{"type", "object"}, {"properties", {{"number", integer()}, {"name", optStr()}}}}},
          {"phone1", str()},
          {"phone2", str()},
          {"city", str()},
          {"state", str()},
          {"zip", str()},
          {"started", date()},
          {"support",
           {{"type", "object"},
            {"properties", {{"start", date()}, {"end", date()}, {"days", integer()}}}}},
          {"calls", integer()},
          {"call_limit", integer()},
          {"last_call", {{"type", "object"}, {"properties", {{"date", date()}, {"time", str()}}}}},
          {"last_categories", {{"type", "array"}, {"items", str()}}},
          {"last_resolution", str()}}}}}};
  // Version 3.1 is needed for the lists of types that optStr() and date() give; 3.0 has no such
  // form. Paths are appended to the server's url, so "/calls" is reached at /api/v1/calls.
  return {{"openapi", "3.1.0"},
          {"info",
           {{"title", "VIRIVU help desk API"},
            {"version", "1"},
            {"description",
             "Calls posted here become call files in the drop directory; stations import and take "
             "them like any other. Tokens: virivu-db token add NAME --scope calls:write,read."}}},
          {"servers", json::array({{{"url", "/api/v1"}}})},
          {"paths", paths},
          {"components",
           {{"schemas", schemas},
            {"securitySchemes", {{"bearer", {{"type", "http"}, {"scheme", "bearer"}}}}}}}};
}

}  // namespace

const std::string& openApiDocument() {
  // Built once, on the first call; C++ makes this initialisation safe when several threads arrive
  // together. The reference returned stays valid until the program ends.
  static const std::string doc = document().dump(2) + "\n";
  return doc;
}

}  // namespace virivu::api
