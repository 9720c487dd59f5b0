/*
 * Builds the table rows and call files a desk starts with, drawing choices from one seeded
 * generator, so the same arguments repeat the same data in the same build. Because the helpers
 * share that generator, adding, removing or moving a draw changes what is drawn after it.
 * Customers come first because holders take their company names from them; holders then fill two
 * parallel lists, PINs and customer with telephone, from which the calls and call files are made.
 * Without the demo flag only PIN holders are made, with no customer and no calls.
 */
#include "setup/demo_data.h"

#include <cstdio>
#include <random>

#include "runtime/clock/clock.h"

namespace virivu::setup {

using runtime::Value;

namespace {

const char* kFirst[] = {"JAMES",   "MARY",    "ROBERT",    "PATRICIA", "JOHN",   "LINDA",   "MICHAEL",
                        "BARBARA", "WILLIAM", "ELIZABETH", "DAVID",    "SUSAN",  "RICHARD", "JESSICA",
                        "JOSEPH",  "SARAH",   "THOMAS",    "KAREN",    "CARLOS", "NANCY",   "DANIEL",
                        "LISA",    "PAUL",    "BETTY",     "MARK",     "HELEN",  "DONALD",  "SANDRA",
                        "GEORGE",  "DONNA",   "KENNETH",   "CAROL",    "STEVEN", "RUTH",    "EDWARD",
                        "SHARON",  "BRIAN",   "MICHELLE",  "RONALD",   "LAURA",  "ANTHONY", "EMILY"};
const char* kLast[] = {"SMITH",    "JOHNSON", "WILLIAMS",  "BROWN",    "JONES",     "GARCIA",
                       "MILLER",   "DAVIS",   "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ",
                       "GONZALEZ", "WILSON",  "ANDERSON",  "THOMAS",   "TAYLOR",    "MOORE",
                       "JACKSON",  "MARTIN",  "LEE",       "PEREZ",    "THOMPSON",  "WHITE",
                       "HARRIS",   "SANCHEZ", "CLARK",     "RAMIREZ",  "LEWIS",     "ROBINSON",
                       "WALKER",   "YOUNG",   "ALLEN",     "KING",     "WRIGHT",    "SCOTT",
                       "TORRES",   "NGUYEN",  "HILL",      "FLORES",   "GREEN"};
// Kept as one row so that city, state, ZIP code and area code agree; telephone numbers are built
// from the area of the town that was picked.
struct Town {
  const char* city;
  const char* state;
  const char* zip;
  const char* area;
};
const Town kTowns[] = {
    {"SPRINGFIELD", "IL", "62701", "217"}, {"COLUMBUS", "OH", "43215", "614"},
    {"MADISON", "WI", "53703", "608"},     {"AUSTIN", "TX", "78701", "512"},
    {"SALEM", "OR", "97301", "503"},       {"ALBANY", "NY", "12207", "518"},
    {"RALEIGH", "NC", "27601", "919"},     {"BOISE", "ID", "83702", "208"},
    {"TRENTON", "NJ", "08608", "609"},     {"DOVER", "DE", "19901", "302"},
    {"RICHMOND", "VA", "23219", "804"},    {"LANSING", "MI", "48933", "517"},
};
const char* kCompanyWords[] = {"ACME",  "BLUE RIVER", "SUMMIT", "NORTHSTAR", "PIONEER",
                               "CEDAR", "LIBERTY",    "HARBOR", "KEYSTONE",  "FRONTIER",
                               "MAPLE", "GRANITE",    "EAGLE",  "PRAIRIE",   "COASTAL"};
const char* kCompanyKinds[] = {"SUPPLY",   "DENTAL GROUP", "INSURANCE", "MOTORS", "FOODS",
                               "PRINTING", "LAW OFFICES",  "REALTY",    "CLINIC", "HARDWARE"};
const char* kStreets[] = {"MAIN ST", "OAK AVE", "PARK BLVD",      "ELM ST",   "LAKE RD",
                          "HILL DR", "2ND ST",  "WASHINGTON AVE", "MAPLE LN", "RIVER RD"};
// Serves two pick lists, INLOG and CAT2, and also supplies the second category of calls and
// holders, so a generated category is found in its list.
const char* kInlog[] = {"WORD PROCESSOR", "SPREADSHEET", "DATABASE", "ACCOUNTING",
                        "NETWORK",        "PRINTER",     "E-MAIL",   "OPERATING SYSTEM"};
const char* kCat1[] = {"INSTALLATION", "PRINTING",  "DATA LOSS",       "NETWORK ACCESS",
                       "PERFORMANCE",  "LICENSING", "HOW-TO QUESTION", "ERROR MESSAGE",
                       "HARDWARE",     "UPGRADE"};
const char* kResolutions[] = {"SOLVED ON THE PHONE",        "SENT REPLACEMENT DISKS",
                              "CALL BACK SCHEDULED",        "ESCALATED TO ENGINEERING",
                              "USER ERROR - EXPLAINED",     "REFERRED TO DEALER",
                              "KNOWN PROBLEM - PATCH SENT", "HARDWARE FAULT - RMA ISSUED"};
// The open calls in addCalls take these by index 0 to 2, as they do the first entries of kCat1,
// kInlog and kComments. Removing a name here means shortening that loop too.
const char* kTechs[] = {"ALICE MORENO", "BEN OKAFOR", "CARLA JENSEN"};
const char* kComments[] = {
    "Cannot print envelopes since the upgrade", "Lost the customer file after a power failure",
    "Asks how to merge two address lists",      "Error 4 when opening the ledger",
    "Network drive not found after log-in",     "Wants to move the program to a new PC",
    "Screen colours wrong on the laptop",       "Report prints on two pages instead of one"};

// Takes the array by reference so that its length is deduced and a pool can grow without other
// changes. The distribution includes both ends, hence N - 1. The result refers into the pool
// itself, so it stays valid after the call.
template <class T, std::size_t N>
const T& pick(std::mt19937& g, const T (&a)[N]) {
  return a[std::uniform_int_distribution<std::size_t>(0, N - 1)(g)];
}

// Both ends are included, and lo must not be greater than hi.
int rnd(std::mt19937& g, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }

// Built as text, not as a number, so that leading zeros survive.
std::string digits(std::mt19937& g, int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t.push_back(static_cast<char>('0' + rnd(g, 0, 9)));
  return t;
}

// Pads to two digits so that the parts of a PIN keep fixed positions: 5 becomes "05".
std::string two(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// Callers pass seconds after midnight, for example 9 * 3600 for nine o'clock; timeText is given
// hundredths.
std::string timeOf(int seconds) { return runtime::timeText(seconds * 100); }

// Gives a plain character value. The NOTES fields call Value::str directly because they need the
// memo mark.
Value str(const std::string& t) { return Value::str(t); }

// Each holder's customer and telephone, which the holder's calls carry.
struct Holder {
  // 0 means that the holder belongs to no customer.
  int customer = 0;
  std::string phone;
};

// The customers: the desk's own seed record and the demo companies, whose names come
// back in order (of customers 100001 ...).
std::vector<std::string> addCustomers(DemoData& d, std::mt19937& g, int customers, std::int32_t today) {
  std::vector<std::string> customerNames;
  auto& cust = d.tables["CUSTOMER"];
  // This record's name is not added to customerNames, so no holder or call is ever assigned to
  // 999999.
  cust.push_back({{"CUSTOMER", Value::num(999999)},
                  {"NAME", str("YOUR COMPANY, INC.")},
                  {"ATTN", str("Sales Department")},
                  {"ADDR1", str("P.O. Box 5555")},
                  {"CITY", str("ANYCITY")},
                  {"STATE", str("XX")},
                  {"ZIP", str("55555-5555")},
                  {"PHONE", str("800-555-5555")},
                  {"DATE", Value::date(today)},
                  {"TAXRATE", Value::num(0.0625)},
                  {"TYPE", str("REG")},
                  {"TERMS", str("CASH")},
                  {"SHIPPER", str("US MAIL")},
                  {"ACTIVE", Value::logical(true)},
                  {"SALESPTD", Value::num(100)},
                  {"SHIPNAME", str("YOUR WAREHOUSE")},
                  {"SHIPADDR1", str("123 IVERY STREET")},
                  {"SHIPCITY", str("ANYCITY")},
                  {"SHIPSTATE", str("XX")},
                  {"SHIPZIP", str("55555-5555")}});
  // Counts from 1 so that customer 100000 + i has its name at index i - 1 of the returned list.
  // addHolders relies on this offset.
  for (int i = 1; i <= customers; ++i) {
    const Town& t = pick(g, kTowns);
    // The first part is made a std::string because two plain character pointers cannot be joined
    // with +.
    std::string name = std::string(pick(g, kCompanyWords)) + " " + pick(g, kCompanyKinds);
    customerNames.push_back(name);
    std::string addr = std::to_string(rnd(g, 10, 9999)) + " " + pick(g, kStreets);
    std::string phone = std::string(t.area) + "-555-" + digits(g, 4);  // the PHONE picture's form
    // Name, address and telephone are drawn once and used again in the SHIP fields, so goods go to
    // the customer's own address. The date lies 30 to 2000 days before today.
    cust.push_back({{"CUSTOMER", Value::num(100000 + i)},
                    {"NAME", str(name)},
                    {"ATTN", str(std::string(pick(g, kFirst)) + " " + pick(g, kLast))},
                    {"ADDR1", str(addr)},
                    {"CITY", str(t.city)},
                    {"STATE", str(t.state)},
                    {"ZIP", str(t.zip)},
                    {"PHONE", str(phone)},
                    {"SHIPNAME", str(name)},
                    {"SHIPADDR1", str(addr)},
                    {"SHIPCITY", str(t.city)},
                    {"SHIPSTATE", str(t.state)},
                    {"SHIPZIP", str(t.zip)},
                    {"SHIPPHONE", str(phone)},
                    {"DATE", Value::date(today - rnd(g, 30, 2000))},
                    {"TYPE", str("REG")},
                    {"TERMS", str("NET 30")},
                    {"SHIPPER", str("UPS")},
                    {"ACTIVE", Value::logical(true)},
                    {"TAXRATE", Value::num(0.05)}});
  }
  // Belongs to the first generated customer, so it presumes that at least one was made;
  // makeDemoData asks for 40.
  d.tables["CUSTMEMO"].push_back(
      {{"CUSTOMER", Value::num(100001)},
       {"NOTES", Value::str("Site licence for 25 stations. Call the office manager first.", true)}});
  return customerNames;
}

// The pick lists (categories, resolutions) and the program menu.
void addLists(DemoData& d, std::int32_t today) {
  for (const char* c : kInlog) d.tables["INLOG"].push_back({{"CATEGORY", str(c)}});
  for (const char* c : kCat1) d.tables["CAT1"].push_back({{"CATEGORY", str(c)}});
  // Filled from kInlog on purpose: CATEGORY2 and LASTCAT2 are drawn from that pool, not from
  // kCat1.
  for (const char* c : kInlog) d.tables["CAT2"].push_back({{"CATEGORY", str(c)}});
  for (const char* r : kResolutions) d.tables["RESOLUTE"].push_back({{"RESOLUTION", str(r)}});
  // Assigns the whole table, replacing rows already there, whereas the lists above append.
  d.tables["MENU"] = {
      {{"FILENAME", str("NANO")},
       {"LOCATION", str("\\usr\\bin")},
       {"DESC", str("Text editor")},
       {"RUNS", Value::num(0)},
       {"DATE", Value::date(today)},
       {"LASTUSER", str("System Manager")}},
      {{"FILENAME", str("BC")},
       {"LOCATION", str("\\usr\\bin")},
       {"DESC", str("Calculator")},
       {"RUNS", Value::num(0)},
       {"DATE", Value::date(today)},
       {"LASTUSER", str("System Manager")}},
  };
}

// PIN holders: type 3, month and year of issue, running number.
void addHolders(DemoData& d, std::mt19937& g, int pins, bool demo,
                const std::vector<std::string>& customerNames, std::int32_t today,
                std::vector<std::string>& pinList, std::vector<Holder>& holders) {
  // 0 when no customers were made; the holders then get customer number 0 and no COMPANY field.
  const int customers = static_cast<int>(customerNames.size());
  auto& pinTable = d.tables["PIN"];
  // The cast needs pins to be zero or more, since a negative count would turn into a huge size.
  // makeDemoData replaces negative counts before the call.
  pinTable.reserve(static_cast<std::size_t>(pins));
  for (int i = 1; i <= pins; ++i) {
    int issued = today - rnd(g, 0, 900);
    runtime::Ymd ymd = runtime::ymdFromJulian(issued);
    char num[8];
    // The remainder keeps the running number to six digits, which with the terminator fits the
    // buffer of 8.
    std::snprintf(num, sizeof num, "%06d", i % 1000000);
    // The parts add up to 11 characters, 1 + 2 + 2 + 6. The third holder, issued in May 1993, gets
    // 30593000003. addCallFiles splits the PIN by position into 8 and 3, so the length must not
    // change.
    std::string pin = "3" + two(ymd.month) + two(ymd.year % 100) + num;
    pinList.push_back(pin);
    const Town& t = pick(g, kTowns);
    // A term of 0 days means no term: CALLIMIT is then 0 as well, and no ENDDATE is written. The
    // other terms come with a limit of 10 calls.
    static const int kDays[] = {90, 180, 365, 0};
    int days = pick(g, kDays);
    int calls = demo ? rnd(g, 0, 6) : 0;
    // A position counted from 1, with 0 for none. The stored number adds 100000 and the name
    // lookup subtracts 1, so position 1 is customer 100001 and the first name.
    const int customer = customers ? rnd(g, 1, customers) : 0;
    Record r = {{"PIN", str(pin)},
                {"CUSTOMER", Value::num(customer ? 100000 + customer : 0)},
                {"FNAME", str(pick(g, kFirst))},
                {"LNAME", str(pick(g, kLast))},
                {"ADDRESS1", str(std::to_string(rnd(g, 10, 9999)) + " " + pick(g, kStreets))},
                {"CITY", str(t.city)},
                {"STATE", str(t.state)},
                {"ZIP", str(t.zip)},
                {"PHONE1", str(std::string(t.area) + "-555-" + digits(g, 4))},
                {"DATE", Value::date(issued)},
                {"TIME", str(timeOf(rnd(g, 8 * 3600, 18 * 3600)))},
                {"DAYS", Value::num(days)},
                {"CALLIMIT", Value::num(days ? 10 : 0)},
                {"CALLS", Value::num(calls)}};
    // The holder works for its customer: the company is the customer's name.
    if (customer) r.push_back({"COMPANY", str(customerNames[static_cast<std::size_t>(customer - 1)])});
    // Read back from the record instead of drawn again, because another draw would give a
    // different number and the holder's calls must carry this one.
    std::string phone;
    for (const auto& [field, value] : r)
      if (field == "PHONE1") phone = value.asStr();
    // Added once per PIN, in step with pinList, so that one index finds both the PIN and its
    // holder in addCalls.
    holders.push_back({customer ? 100000 + customer : 0, phone});
    // A holder who has not called yet gets no start, end or last-call fields at all.
    if (calls) {
      // The term counts from this start, not from the day of issue: with 90 days, ENDDATE is
      // STARTDATE + 90.
      int start = issued + rnd(g, 0, 30);
      r.push_back({"STARTDATE", Value::date(start)});
      if (days) r.push_back({"ENDDATE", Value::date(start + days)});
      // Capped at today so that a last call never lies in the future.
      r.push_back({"LASTDATE", Value::date(std::min(today, start + rnd(g, 0, 60)))});
      r.push_back({"LASTTIME", str(timeOf(rnd(g, 8 * 3600, 18 * 3600)))});
      r.push_back({"LASTCAT1", str(pick(g, kCat1))});
      r.push_back({"LASTCAT2", str(pick(g, kInlog))});
      r.push_back({"LASTRESOLU", str(pick(g, kResolutions))});
    }
    pinTable.push_back(std::move(r));
  }
}

// Closed calls in the history, a few open ones, and what the callers asked about.
void addCalls(DemoData& d, std::mt19937& g, const std::vector<std::string>& pinList,
              const std::vector<Holder>& holders, std::int32_t today) {
  // Incremented before use, so the first call is 1001. The 60 closed calls run to 1060 and the
  // three open ones to 1063.
  int ref = 1000;
  for (int i = 0; i < 60; ++i) {
    // Needs at least one PIN, as an empty list would make the range 0 to -1. makeDemoData returns
    // before this when there are none.
    const std::size_t h = static_cast<std::size_t>(rnd(g, 0, static_cast<int>(pinList.size()) - 1));
    const std::string& pin = pinList[h];
    int day = today - rnd(g, 1, 300);
    // Starts no later than 17:00, and the end adds at most 1800 seconds, so a call closes by 17:30
    // and ENDDATE can be the same day.
    int at = rnd(g, 8 * 3600, 17 * 3600);
    d.tables["HISTORY"].push_back({{"REFERENCE", Value::num(++ref)},
                                   {"PIN", str(pin)},
                                   {"CUSTOMER", Value::num(holders[h].customer)},
                                   {"PHONE", str(holders[h].phone)},
                                   {"DATE", Value::date(day)},
                                   {"TIME", str(timeOf(at))},
                                   {"TECHNICIAN", str(pick(g, kTechs))},
                                   {"CATEGORY1", str(pick(g, kCat1))},
                                   {"CATEGORY2", str(pick(g, kInlog))},
                                   {"COMMENTS", str(pick(g, kComments))},
                                   {"RESOLUTION", str(pick(g, kResolutions))},
                                   {"OPEN", Value::logical(false)},
                                   {"ENDDATE", Value::date(day)},
                                   {"ENDTIME", str(timeOf(at + rnd(g, 120, 1800)))},
                                   {"CLOSEDBY", str(pick(g, kTechs))}});
  }
  // Open calls are dated today, at 9:00, 9:25 and 9:50, and have no resolution or end fields.
  // Their holders are fixed at indexes 0, 7 and 14, wrapped by the remainder when there are fewer
  // PINs.
  for (int i = 0; i < 3; ++i) {
    const std::size_t h = static_cast<std::size_t>(i * 7) % pinList.size();
    const std::string& pin = pinList[h];
    d.tables["INCIDENT"].push_back({{"REFERENCE", Value::num(++ref)},
                                    {"PIN", str(pin)},
                                    {"CUSTOMER", Value::num(holders[h].customer)},
                                    {"PHONE", str(holders[h].phone)},
                                    {"DATE", Value::date(today)},
                                    {"TIME", str(timeOf(9 * 3600 + i * 1500))},
                                    {"TECHNICIAN", str(kTechs[i])},
                                    {"CATEGORY1", str(kCat1[i])},
                                    {"CATEGORY2", str(kInlog[i])},
                                    {"COMMENTS", str(kComments[i])},
                                    {"OPEN", Value::logical(true)}});
  }
  // Keeps the highest number handed out, 1063, so that it is known where the used references end.
  d.lastReference = ref;
  // Every fifth holder gets a row, which makes 60 rows for the default 300 PINs.
  for (std::size_t i = 0; i < pinList.size(); i += 5) {
    d.tables["PINAPPS"].push_back({{"PIN", str(pinList[i])},
                                   {"CATEGORY", str(pick(g, kInlog))},
                                   {"DATE", Value::date(today - rnd(g, 1, 400))},
                                   {"COUNT", Value::num(rnd(g, 0, 3))}});
  }
  d.tables["PINMEMO"].push_back(
      {{"PIN", str(pinList[0])},
       {"NOTES", Value::str("Prefers to be called back in the afternoon.", true)}});
}

// Call files waiting in LOG: named after the PIN (8.3), category cells, station.
void addCallFiles(DemoData& d, std::mt19937& g, const std::vector<std::string>& pinList) {
  // The step of 13 spreads the files over the holders: indexes 10, 23, 36, 49 and 62, wrapped to
  // the length of the list.
  for (int i = 0; i < 5; ++i) {
    const std::string& pin = pinList[static_cast<std::size_t>(10 + i * 13) % pinList.size()];
    std::string cells;
    int chosen = rnd(g, 1, 8);
    // Writes eight cells, each "1 " or "0 ". Files with an even i mark the chosen cell and the
    // next one, wrapping from 8 to 1; odd ones mark only the chosen cell. With chosen 8 and i = 0,
    // cells 1 and 8 are set.
    for (int c = 1; c <= 8; ++c)
      cells += (c == chosen || c == (chosen % 8) + 1) && (i % 2 == 0 || c == chosen) ? "1 " : "0 ";
    std::string body = cells + "\r\n" + std::to_string(rnd(g, 1, 4)) + "\r\n";
    // PIN 30593000003 becomes the name 30593000.003, so the full PIN can be recovered by dropping
    // the point.
    d.callFiles.emplace_back(pin.substr(0, 8) + "." + pin.substr(8, 3), body);
  }
}

}  // namespace

DemoData makeDemoData(bool demo, int pins, std::int32_t today, unsigned seed) {
  DemoData d;
  std::mt19937 g(seed);
  std::vector<std::string> customerNames;
  if (demo) {
    customerNames = addCustomers(d, g, 40, today);
    addLists(d, today);
  }
  // A negative count asks for the default, 300 with demo data and none without; an explicit 0 is
  // kept as it is.
  if (pins < 0) pins = demo ? 300 : 0;
  std::vector<std::string> pinList;
  std::vector<Holder> holders;
  addHolders(d, g, pins, demo, customerNames, today, pinList, holders);
  // The two steps below index into pinList and take remainders by its size, so they must not run
  // on an empty list. Without demo the holders alone are the result.
  if (!demo || pinList.empty()) return d;
  addCalls(d, g, pinList, holders, today);
  addCallFiles(d, g, pinList);
  return d;
}

}  // namespace virivu::setup
