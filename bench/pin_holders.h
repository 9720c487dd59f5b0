// A deterministic set of PIN holders for the fast-find benchmark: PIN (type digit,
// month, year, six-digit number), last and first name with realistic frequencies
// (a weighted list of common US names plus a long tail of made-up ones), first
// phone number with real area codes, and a five-digit ZIP code.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace virivu::bench {

struct PinHolder {
  // Eleven digits and the terminating NUL. Readers take exactly 11 characters from it, so a
  // shorter PIN would carry the NUL into the text.
  char pin[12];
  std::string lname, fname, phone1, zip;
};

// The SplitMix64 generator: its whole state is one 64-bit counter, so equal seeds give equal
// streams. Any seed works, zero included, because the counter moves before it is mixed.
class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    // Only the counter persists between calls; the shifts and multiplications below scramble a
    // copy of it. The unsigned addition is meant to wrap, and since the step is odd the counter
    // visits all 2^64 values before repeating.
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be zero. The remainder favours low values slightly, which is
  // negligible for the small ranges drawn here.
  std::uint32_t below(std::uint32_t n) { return std::uint32_t(next() % n); }
  // Keeps the top 53 bits, as many as a double holds exactly, so the result can be 0 but stays
  // below 1. Zipf::pick relies on that upper bound.
  double unit() { return double(next() >> 11) / double(1ull << 53); }

 private:
  std::uint64_t s_;
};

// Picks from a list with weights falling as 1 / (rank + 1)^s.
class Zipf {
 public:
  // Builds the running sums once, so that a pick costs one draw and a binary search. n must be at
  // least 1: pick takes size() - 1 as its upper end.
  Zipf(std::size_t n, double s) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) cum_.push_back(sum += 1.0 / std::pow(double(i + 1), s));
    // The sum equals the last entry, so that entry becomes exactly 1 and every draw below 1 finds
    // a place. With n = 3 and s = 1 the entries are about 0.545, 0.818 and 1.
    for (double& c : cum_) c /= sum;
  }
  // Finds the first entry not below the draw. With the entries 0.545, 0.818 and 1, a draw of 0.6
  // first tests index 1 and moves hi there, then tests index 0 and moves lo to 1, giving rank 1.
  std::size_t pick(SplitMix& r) const {
    const double u = r.unit();
    std::size_t lo = 0, hi = cum_.size() - 1;
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (cum_[mid] < u) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

 private:
  // Ascending running shares of the total weight; the binary search depends on that order.
  std::vector<double> cum_;
};

// The order is the weighting: makePinHolders uses the Zipf rank as the index here. Moving, adding
// or removing a name changes the frequencies and with them the hit counts of the queries.
inline const std::vector<std::string>& commonLastNames() {
  static const std::vector<std::string> v = {
      "SMITH",     "JOHNSON",  "WILLIAMS",  "BROWN",    "JONES",    "GARCIA",   "MILLER",   "DAVIS",
      "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ",    "GONZALEZ", "WILSON",   "ANDERSON", "THOMAS",
      "TAYLOR",    "MOORE",    "JACKSON",   "MARTIN",   "LEE",      "PEREZ",    "THOMPSON", "WHITE",
      "HARRIS",    "SANCHEZ",  "CLARK",     "RAMIREZ",  "LEWIS",    "ROBINSON", "WALKER",   "YOUNG",
      "ALLEN",     "KING",     "WRIGHT",    "SCOTT",    "TORRES",   "NGUYEN",   "HILL",     "FLORES",
      "GREEN",     "ADAMS",    "NELSON",    "BAKER",    "HALL",     "RIVERA",   "CAMPBELL", "MITCHELL",
      "CARTER",    "ROBERTS",  "GOMEZ",     "PHILLIPS", "EVANS",    "TURNER",   "DIAZ",     "PARKER",
      "CRUZ",      "EDWARDS",  "COLLINS",   "REYES",    "STEWART",  "MORRIS",   "MORALES",  "MURPHY",
      "COOK",      "ROGERS",   "GUTIERREZ", "ORTIZ",    "MORGAN",   "COOPER",   "PETERSON", "BAILEY",
      "REED",      "KELLY",    "HOWARD",    "RAMOS",    "KIM",      "COX",      "WARD",     "RICHARDSON",
      "WATSON",    "BROOKS",   "CHAVEZ",    "WOOD",     "JAMES",    "BENNETT",  "GRAY",     "MENDOZA",
      "RUIZ",      "HUGHES",   "PRICE",     "ALVAREZ",  "CASTILLO", "SANDERS",  "PATEL",    "MYERS",
      "LONG",      "ROSS",     "FOSTER",    "JIMENEZ"};
  return v;
}

// Ranked like the surnames, most frequent first. Some entries, such as THOMAS and SCOTT, are
// surnames too, and JOHN also lies inside JOHNSON, so one query word can match in either field.
inline const std::vector<std::string>& firstNames() {
  static const std::vector<std::string> v = {
      "JAMES",     "MARY",      "JOHN",      "PATRICIA", "ROBERT",    "JENNIFER",  "MICHAEL",
      "LINDA",     "WILLIAM",   "ELIZABETH", "DAVID",    "BARBARA",   "RICHARD",   "SUSAN",
      "JOSEPH",    "JESSICA",   "THOMAS",    "SARAH",    "CHARLES",   "KAREN",     "CHRISTOPHER",
      "NANCY",     "DANIEL",    "LISA",      "MATTHEW",  "BETTY",     "ANTHONY",   "MARGARET",
      "MARK",      "SANDRA",    "DONALD",    "ASHLEY",   "STEVEN",    "KIMBERLY",  "PAUL",
      "EMILY",     "ANDREW",    "DONNA",     "JOSHUA",   "MICHELLE",  "KENNETH",   "DOROTHY",
      "KEVIN",     "CAROL",     "BRIAN",     "AMANDA",   "GEORGE",    "MELISSA",   "EDWARD",
      "DEBORAH",   "RONALD",    "STEPHANIE", "TIMOTHY",  "REBECCA",   "JASON",     "SHARON",
      "JEFFREY",   "LAURA",     "RYAN",      "CYNTHIA",  "JACOB",     "KATHLEEN",  "GARY",
      "AMY",       "NICHOLAS",  "SHIRLEY",   "ERIC",     "ANGELA",    "JONATHAN",  "HELEN",
      "STEPHEN",   "ANNA",      "LARRY",     "BRENDA",   "JUSTIN",    "PAMELA",    "SCOTT",
      "NICOLE",    "BRANDON",   "EMMA",      "BENJAMIN", "SAMANTHA",  "SAMUEL",    "KATHERINE",
      "GREGORY",   "CHRISTINE", "FRANK",     "DEBRA",    "ALEXANDER", "RACHEL",    "RAYMOND",
      "CATHERINE", "PATRICK",   "CAROLYN",   "JACK",     "JANET",     "DENNIS",    "RUTH",
      "JERRY",     "MARIA",     "TYLER",     "HEATHER",  "AARON",     "DIANE",     "JOSE",
      "VIRGINIA",  "ADAM",      "JULIE",     "HENRY",    "JOYCE",     "NATHAN",    "VICTORIA",
      "DOUGLAS",   "OLIVIA",    "ZACHARY",   "KELLY",    "PETER",     "CHRISTINA", "KYLE",
      "LAUREN",    "WALTER",    "JOAN",      "ETHAN",    "EVELYN"};
  return v;
}

// Drawn evenly, so the order carries no weight here. Each code must have three digits to keep the
// phone text at 14 characters.
inline const std::vector<int>& areaCodes() {
  static const std::vector<int> v = {
      201, 202, 203, 205, 206, 207, 208, 209, 210, 212, 213, 214, 215, 216, 217, 218, 219, 224, 225, 228,
      229, 231, 234, 239, 240, 248, 251, 252, 253, 254, 256, 260, 262, 267, 269, 270, 276, 281, 301, 302,
      303, 304, 305, 307, 308, 309, 310, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 323, 325, 330,
      334, 336, 337, 339, 347, 351, 352, 360, 361, 386, 401, 402, 404, 405, 406, 407, 408, 409, 410, 412,
      413, 414, 415, 417, 419, 423, 425, 432, 434, 435, 440, 443, 469, 478, 479, 480, 484, 501, 502, 503,
      504, 505, 507, 508, 509, 510, 512, 513, 515, 516, 517, 518, 520, 530, 540, 541, 559, 561, 562, 563,
      567, 570, 571, 573, 574, 580, 585, 586, 601, 602, 603, 605, 606, 607, 608, 609, 610, 612, 614, 615,
      616, 617, 618, 619, 620, 623, 626, 630, 631, 636, 641, 646, 650, 651, 660, 661, 662, 678, 682, 701,
      702, 703, 704, 706, 707, 708, 712, 713, 714, 715, 716, 717, 718, 719, 720, 724, 727, 731, 732, 734,
      740, 754, 757, 760, 763, 765, 770, 772, 773, 774, 775, 781, 785, 786, 801, 802, 803, 804, 805, 806,
      808, 810, 812, 813, 814, 815, 816, 817, 818, 828, 830, 831, 832, 843, 845, 847, 848, 850, 856, 857,
      858, 859, 860, 862, 863, 864, 865, 870, 878, 901, 903, 904, 906, 907, 908, 909, 910, 912, 913, 914,
      915, 916, 917, 918, 919, 920, 925, 928, 931, 936, 937, 940, 941, 949, 951, 952, 954, 956, 970, 971,
      972, 973, 978, 979, 980, 985, 989};
  return v;
}

// A made-up surname from syllables, for the long tail of rare names.
inline std::string madeUpName(SplitMix& r) {
  static const char* const head[] = {"KOR", "BAL", "MAR", "HOL",  "VAN", "STR",  "BER", "DEL",
                                     "GRA", "WIN", "FAR", "LIND", "OST", "PAL",  "RUD", "SEL",
                                     "TRE", "CAS", "HAR", "MOR",  "NOR", "QUIN", "ZEL", "BRO"};
  // The empty entry joins head and tail directly: KOR and SKI give KORSKI, where EN between them
  // gives KORENSKI.
  static const char* const mid[] = {"", "A", "E", "I", "O", "EN", "AN", "ER", "OL", "IS"};
  static const char* const tail[] = {"SKI",   "SON",  "MAN", "TON",  "LEY",   "BERG", "WOOD",
                                     "FIELD", "OVA",  "INI", "EZ",   "ER",    "ICH",  "HOFF",
                                     "STAD",  "WELL", "BY",  "DALE", "RIDGE", "MONT"};
  // The bounds 24, 10 and 20 are the lengths of the three arrays and must change with them. They
  // allow at most 4800 different names.
  return std::string(head[r.below(24)]) + mid[r.below(10)] + tail[r.below(20)];
}

// All draws come from one generator, so adding or dropping a draw changes every later value. No
// draw depends on n, so with the same seed a smaller set is the beginning of a larger one.
inline std::vector<PinHolder> makePinHolders(std::size_t n, std::uint64_t seed) {
  SplitMix r(seed);
  const Zipf lastPick(commonLastNames().size(), 0.75);
  const Zipf firstPick(firstNames().size(), 0.8);
  std::vector<PinHolder> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    PinHolder& h = out[i];
    // The widths add up to 1 + 2 + 2 + 6 = 11 digits. The last six follow the holder's position:
    // the first ends in 000001, the millionth in 000000, and then they repeat.
    std::snprintf(h.pin, sizeof h.pin, "%u%02u%02u%06u", 1 + r.below(9), 1 + r.below(12), r.below(100),
                  unsigned(i + 1) % 1000000);
    // About one holder in six has one of the hundred common surnames (SMITH about
    // one in a hundred), the rest a rarer one.
    h.lname = r.below(6) == 0 ? commonLastNames()[lastPick.pick(r)] : madeUpName(r);
    h.fname = firstNames()[firstPick.pick(r)];
    char phone[24];
    // Gives text such as (201) 200-0000; the middle group runs from 200 to 999.
    std::snprintf(phone, sizeof phone, "(%03d) %03u-%04u",
                  areaCodes()[r.below(unsigned(areaCodes().size()))], 200 + r.below(800),
                  r.below(10000));
    h.phone1 = phone;
    char zip[8];
    // Ranges from 01001 to 99900; the padding keeps the leading zero, so every ZIP has five
    // digits.
    std::snprintf(zip, sizeof zip, "%05u", 1001 + r.below(98900));
    h.zip = zip;
  }
  return out;
}

// The indexed text of a holder, as IASTRING builds it from the holder's record:
// PIN, last name, first name, first phone and ZIP joined by single spaces.
inline std::string indexedText(const PinHolder& h) {
  // Gives, for example, 10112000001 SMITH JOHN (201) 200-0000 01001. FTS5 indexes this text, so a
  // change in the fields or their order must match what IASTRING builds, or the two sides search
  // different texts.
  return std::string(h.pin, 11) + ' ' + h.lname + ' ' + h.fname + ' ' + h.phone1 + ' ' + h.zip;
}

}  // namespace virivu::bench
