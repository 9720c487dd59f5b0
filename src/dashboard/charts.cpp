/*
 * Turns a Figure into the three forms it is served in: an SVG drawing, table rows, and CSV or JSON
 * text made from such rows. figureSvg picks one of two drawing functions; each scales its axis
 * with niceStep, opens the drawing with head, appends shapes as strings and closes the svg element
 * itself. figureRows and holderRows format values into string cells, which csvOf and jsonOf then
 * write out, jsonOf deciding again from the text which cells are numbers. Nothing is kept between
 * calls, so each result depends on its arguments alone.
 */
#include "dashboard/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/report/report_run.h"
#include "runtime/value/date.h"

namespace virivu::dashboard {

namespace {

// The decimal mark follows the program's C locale; SVG coordinates and the number test in jsonOf
// both count on a dot.
std::string num(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

std::string px(double v) { return num(v, 1); }

std::string isoDate(std::int32_t j) {
  runtime::Ymd d = runtime::ymdFromJulian(j);
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
  return b;
}

// A round step for about `ticks` divisions of 0..top.
double niceStep(double top, int ticks) {
  // An empty or all-zero chart still needs a usable axis, and the logarithm below has no finite
  // value at 0.
  if (top <= 0) return 1;
  // For top 230 and 5 ticks, raw is 46 and p is 10; 10 and 20 are too small, so the step is 50.
  // For top 3, raw is 0.6 and the step is 1: it is never below 1, because the axes print their
  // labels without decimals.
  double raw = top / ticks;
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * p) return std::max(1.0, m * p);
  return std::max(1.0, 10 * p);
}

// Series looks: colours that stay apart in grey (dark, middle, light).
struct Look {
  const char* colour;
  const char* dash;  // "" solid
  bool squareMarks;
};
constexpr Look kLooks[] = {{"#1f3b73", "", false}, {"#c0501a", "6 4", true}, {"#9ab8dc", "", false}};

// Only s is escaped. The anchor and extra go into the markup as they are, so extra must be
// ready-made attributes beginning with a space.
std::string text(double x, double y, std::string_view s, const char* anchor, int size = 11,
                 const char* extra = "") {
  return "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" font-size=\"" + std::to_string(size) +
         "\" text-anchor=\"" + anchor + "\" fill=\"#000\"" + extra + ">" + escapeXml(s) + "</text>";
}

std::string line(double x1, double y1, double x2, double y2, const char* colour, double width = 1,
                 const char* dash = "") {
  std::string s = "<line x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" + px(x2) + "\" y2=\"" +
                  px(y2) + "\" stroke=\"" + colour + "\" stroke-width=\"" + px(width) + "\"";
  if (*dash) s += std::string(" stroke-dasharray=\"") + dash + "\"";
  return s + "/>";
}

// A negative width or height is an error in SVG, so both are held at 0 or more.
std::string rect(double x, double y, double w, double h, const char* fill, const char* stroke = "none") {
  return "<rect x=\"" + px(x) + "\" y=\"" + px(y) + "\" width=\"" + px(std::max(0.0, w)) +
         "\" height=\"" + px(std::max(0.0, h)) + "\" fill=\"" + fill + "\" stroke=\"" + stroke + "\"/>";
}

// n counts bytes, not characters, and must be at least 1 because n - 1 is unsigned. The ellipsis
// comes on top of the bytes kept.
std::string shorten(const std::string& s, std::size_t n) {
  // Cut on a character boundary of UTF-8.
  if (s.size() <= n) return s;
  // The byte at cut is the first one dropped. While it is a continuation byte (10xxxxxx) the cut
  // would split a character, so it moves back to that character's lead byte.
  std::size_t cut = n - 1;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut) + "\u2026";
}

// Leaves the svg element open: the caller adds its shapes and the closing tag. The aria-labelledby
// value and the title's id must stay the same string, or the drawing loses its accessible name.
std::string head(const Figure& f, double width, double height) {
  std::string id = "chart-" + f.name;
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" id=\"" + escapeXml(id) +
                  "-svg\" viewBox=\"0 0 " + px(width) + " " + px(height) + "\" width=\"" + px(width) +
                  "\" height=\"" + px(height) + "\" role=\"img\" aria-labelledby=\"" + escapeXml(id) +
                  "-title\" font-family=\"DejaVu Sans, Verdana, sans-serif\">";
  s += "<title id=\"" + escapeXml(id) + "-title\">" + escapeXml(f.title) + "</title>";
  s += rect(0, 0, width, height, "#ffffff");
  s += text(12, 22, f.title, "start", 16, " font-weight=\"bold\"");
  s += text(12, 40, f.note, "start", 11, " fill-opacity=\"0.8\"");
  return s;
}

// Bars standing up (or, with several series, bars of the last and lines of the rest
// over days).
std::string verticalChart(const Figure& f) {
  const double W = 720, H = 340, L = 60, R = 20, T = 78, B = 64;
  std::size_t n = f.labels.size();
  double top = 0;
  for (const auto& s : f.values)
    for (double v : s) top = std::max(top, v);
  double step = niceStep(top, 5);
  // The axis ends on a whole step at or above the largest value: 37 gives step 10 and an axis to
  // 40. Taking at least one step keeps yMax above 0 for the division in yOf.
  double yMax = std::max(step, std::ceil(top / step) * step);
  double pw = W - L - R, ph = H - T - B;
  // SVG's y grows downwards, so 0 lies at the bottom, T + ph, and yMax at T.
  auto yOf = [&](double v) { return T + ph - v / yMax * ph; };
  double slot = n ? pw / double(n) : pw;
  std::string s = head(f, W, H);
  // Legend.
  if (f.values.size() > 1) {
    double x = L;
    for (std::size_t i = 0; i < f.values.size(); ++i) {
      const Look& lk = kLooks[i % 3];
      std::size_t series = i;
      bool bars = series + 1 == f.values.size();
      if (bars) s += rect(x, 50, 14, 10, lk.colour, "#1f3b73");
      else {
        s += line(x, 55, x + 22, 55, lk.colour, 2.5, lk.dash);
        s += lk.squareMarks
                 ? rect(x + 8, 52, 6, 6, lk.colour)
                 : "<circle cx=\"" + px(x + 11) + "\" cy=\"55\" r=\"3\" fill=\"" + lk.colour + "\"/>";
      }
      // columns[0] heads the labels, so series i is named by columns[i + 1].
      s += text(x + 28, 59, f.columns[i + 1], "start");
      // The text is not measured; its width is estimated at 7 units a byte, so a five-letter name
      // moves the next entry 75 units on.
      x += 40 + 7.0 * double(f.columns[i + 1].size());
    }
  }
  // Grid and the value axis.
  for (double v = 0; v <= yMax + 1e-9; v += step) {
    s += line(L, yOf(v), L + pw, yOf(v), v == 0 ? "#000" : "#cccccc", 1, v == 0 ? "" : "2 3");
    s += text(L - 6, yOf(v) + 4, num(v, 0), "end");
  }
  s += line(L, T, L, T + ph, "#000");
  // Rotated about its own anchor point, so the title stays centred beside the axis. The temporary
  // string lives until the statement ends, by when text() has copied it.
  s += text(16, T + ph / 2, f.yTitle, "middle", 12,
            (" transform=\"rotate(-90 16 " + px(T + ph / 2) + ")\"").c_str());
  s += text(L + pw / 2, H - 10,
            f.xTitle + (f.dates && n ? " (" + f.labels.front() + " to " + f.labels.back() + ")" : ""),
            "middle", 12);
  // Labels along the bottom: every k-th when there are many.
  std::size_t every = std::max<std::size_t>(1, (n + 11) / 12);
  for (std::size_t i = 0; i < n; i += every) {
    // Drops the year and its dash from YYYY-MM-DD. A label shorter than 5 characters would make
    // substr throw, so dates may be set only with full day labels.
    std::string lab = f.dates ? f.labels[i].substr(5) : f.labels[i];
    s += text(L + slot * (double(i) + 0.5), T + ph + 16, lab, "middle", 10);
  }
  // The bars: the last series (the only one of a plain chart).
  const std::vector<double>& bars = f.values.back();
  // The same index the legend reaches for the last series, so bars and legend agree in colour.
  const Look& bl = kLooks[(f.values.size() - 1) % 3];
  bool single = f.values.size() == 1;
  for (std::size_t i = 0; i < n; ++i) {
    double v = bars[i];
    double bw = slot * (single ? 0.7 : 0.6);
    double x = L + slot * double(i) + (slot - bw) / 2;
    // A title inside a group is what browsers show as the tooltip of its shapes.
    s += "<g class=\"bar\"><title>" +
         escapeXml(f.labels[i] + ": " + num(v, f.decimals) + " " + f.columns.back()) + "</title>" +
         rect(x, yOf(v), bw, yOf(0) - yOf(v), single ? kLooks[0].colour : bl.colour, "#1f3b73") + "</g>";
    if (single && v > 0) s += text(x + bw / 2, yOf(v) - 4, num(v, f.decimals), "middle", 10);
  }
  // The lines of the other series.
  for (std::size_t k = 0; k + 1 < f.values.size(); ++k) {
    // SVG paints in document order, so these lines and marks, added after the bars, lie on top of
    // them.
    const Look& lk = kLooks[k % 3];
    std::string pts;
    for (std::size_t i = 0; i < n; ++i)
      pts += px(L + slot * (double(i) + 0.5)) + "," + px(yOf(f.values[k][i])) + " ";
    s += "<polyline fill=\"none\" stroke=\"" + std::string(lk.colour) + "\" stroke-width=\"2.5\"" +
         (*lk.dash ? std::string(" stroke-dasharray=\"") + lk.dash + "\"" : "") + " points=\"" + pts +
         "\"/>";
    for (std::size_t i = 0; i < n; ++i) {
      double x = L + slot * (double(i) + 0.5), y = yOf(f.values[k][i]);
      s += "<g class=\"mark\"><title>" +
           escapeXml(f.labels[i] + ": " + num(f.values[k][i], f.decimals) + " " + f.columns[k + 1]) +
           "</title>";
      s += lk.squareMarks ? rect(x - 3, y - 3, 6, 6, lk.colour)
                          : "<circle cx=\"" + px(x) + "\" cy=\"" + px(y) + "\" r=\"3\" fill=\"" +
                                lk.colour + "\"/>";
      s += "</g>";
    }
  }
  if (n == 0 || top == 0) s += text(L + pw / 2, T + ph / 2, "No calls", "middle", 14);
  return s + "</svg>";
}

// Bars lying down, one row per name, the value at each bar's end.
std::string horizontalChart(const Figure& f) {
  std::size_t n = f.labels.size();
  const double W = 720, L = 220, R = 60, T = 64, B = 46, row = 22;
  // The height grows with the rows: 3 names give 66 units of bars and a drawing 176 high. An empty
  // chart keeps one row's height for its message.
  double ph = std::max(1.0, double(n)) * row;
  double H = T + ph + B;
  // Only the first series is drawn as bars; a second one is taken as the number of calls behind
  // each value and shown in brackets after it.
  const std::vector<double>& v = f.values.front();
  double top = 0;
  for (double x : v) top = std::max(top, x);
  double step = niceStep(top, 5);
  double xMax = std::max(step, std::ceil(top / step) * step);
  double pw = W - L - R;
  auto xOf = [&](double x) { return L + x / xMax * pw; };
  std::string s = head(f, W, H);
  for (double t = 0; t <= xMax + 1e-9; t += step) {
    s += line(xOf(t), T, xOf(t), T + ph, t == 0 ? "#000" : "#cccccc", 1, t == 0 ? "" : "2 3");
    s += text(xOf(t), T + ph + 14, num(t, 0), "middle", 10);
  }
  s += line(L, T + ph, L + pw, T + ph, "#000");
  s += text(L + pw / 2, H - 10, f.xTitle, "middle", 12);
  s += text(12, T - 8, f.yTitle, "start", 12, " font-weight=\"bold\"");
  for (std::size_t i = 0; i < n; ++i) {
    double y = T + row * double(i);
    std::string val = num(v[i], f.decimals);
    if (f.values.size() > 1)
      val += " (" + num(f.values[1][i], 0) + (f.values[1][i] == 1 ? " call)" : " calls)");
    s += text(L - 6, y + row * 0.68, shorten(f.labels[i], 32), "end");
    s += "<g class=\"bar\"><title>" + escapeXml(f.labels[i] + ": " + val) + "</title>" +
         rect(L, y + 3, xOf(v[i]) - L, row - 6, kLooks[0].colour) + "</g>";
    s += text(xOf(v[i]) + 4, y + row * 0.68, val, "start", 10);
  }
  if (n == 0) s += text(L + pw / 2, T + row * 0.7, "No calls", "middle", 14);
  return s + "</svg>";
}

}  // namespace

std::string escapeXml(std::string_view in) {
  std::string s;
  s.reserve(in.size());
  for (char c : in) switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&#39;"; break;
      default: s += c;
    }
  return s;
}

// Returns the string with its quotes. Bytes from 0x80 up pass unchanged, so the result is UTF-8
// only if the input is.
std::string jsonString(std::string_view in) {
  std::string s = "\"";
  for (char c : in) {
    // Where char is signed, a byte of a UTF-8 character is negative and would pass for a control
    // character below.
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (u < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", u);
      s += b;
    } else {
      s += c;
    }
  }
  return s + "\"";
}

// Only the first series is printed with the figure's decimals; later ones are printed whole. With
// decimals 1, values 12.5 and 4 become "12.5" and "4".
std::vector<std::vector<std::string>> figureRows(const Figure& f) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < f.labels.size(); ++i) {
    std::vector<std::string> r = {f.labels[i]};
    for (std::size_t k = 0; k < f.values.size(); ++k)
      r.push_back(num(f.values[k][i], k == 0 ? f.decimals : 0));
    rows.push_back(std::move(r));
  }
  return rows;
}

// jsonOf relies on this order of cells: three texts, then calls, limit, calls left, end date, days
// left. A limit or end date of 0 or less leaves its two cells empty. What is left can go negative:
// 12 calls on a limit of 10 give -2.
std::vector<std::vector<std::string>> holderRows(const std::vector<Holder>& hs, std::int32_t today) {
  std::vector<std::vector<std::string>> rows;
  for (const Holder& h : hs) {
    rows.push_back({runtime::textToUtf8(h.pin), runtime::textToUtf8(h.name),
                    runtime::textToUtf8(h.company), std::to_string(h.calls),
                    h.callLimit > 0 ? std::to_string(h.callLimit) : "",
                    h.callLimit > 0 ? std::to_string(h.callLimit - h.calls) : "",
                    h.endDate > 0 ? isoDate(h.endDate) : "",
                    h.endDate > 0 ? std::to_string(h.endDate - today) : ""});
  }
  return rows;
}

std::string csvOf(const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  auto put = [&](const std::vector<std::string>& r) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (i) out += ',';
      out += runtime::csvField(r[i]);
    }
    out += "\r\n";
  };
  put(columns);
  for (const auto& r : rows) put(r);
  return out;
}

std::string jsonOf(const Figure& f, const std::vector<std::vector<std::string>>& rows) {
  std::string s = "{\"chart\":" + jsonString(f.name) + ",\"title\":" + jsonString(f.title) +
                  ",\"note\":" + jsonString(f.note) + ",\"columns\":[";
  for (std::size_t i = 0; i < f.columns.size(); ++i) s += (i ? "," : "") + jsonString(f.columns[i]);
  s += "],\"rows\":[";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    s += r ? ",[" : "[";
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      const std::string& c = rows[r][i];
      // Numbers go out as numbers, the labels (and empty cells) as strings.
      bool number = i > 0 && !c.empty() && c.find_first_not_of("-0123456789.") == std::string::npos;
      // The test above looks only at which characters occur, so a PIN or name made of digits, or
      // an end date such as 2026-06-01, would go out bare. The holders' first three cells and cell
      // 6 therefore stay strings.
      if (f.name == "holders") number = number && i >= 3 && i != 6;
      s += (i ? "," : "") + (number ? c : jsonString(c));
    }
    s += "]";
  }
  return s + "]}";
}

std::string figureSvg(const Figure& f) {
  // Both drawing functions take a first or last series without checking. They also expect every
  // series to have a value for each label.
  if (f.values.empty()) return "";
  return f.horizontal ? horizontalChart(f) : verticalChart(f);
}

}  // namespace virivu::dashboard
