// AreaSource: the table browser over a work area.
//
// Moves the area with its own top, bottom and skip (so the controlling order, the
// filter and the deleted setting decide what the browser shows) and asks each
// column for the text of the current record. skip() stops at the last visible
// record: the browser never stands on the end-of-file phantom. A failing move or
// field read ends the move and is kept in failure() for the caller to report.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/ui/browse.h"

namespace virivu::runtime {

class Session;
class WorkArea;

class AreaSource : public BrowseSource {
 public:
  using CellText = std::function<std::string(WorkArea&)>;
  AreaSource(WorkArea& area, std::vector<CellText> cells) : a_(area), cells_(std::move(cells)) {}

  bool empty() override;
  void goTop() override;
  void goBottom() override;
  long skip(long n) override;
  std::string cell(int column) override;
  bool onRow() override;

  const std::optional<Failure>& failure() const { return failure_; }

  // A column showing a field by name as the browser shows values: texts as they
  // are, numbers by their width, dates as MM/DD/YY, logicals T or F, memos "<memo>".
  static CellText field(Session& s, WorkArea& area, const std::string& name);

 private:
  bool check(Status st);
  WorkArea& a_;
  std::vector<CellText> cells_;
  std::optional<Failure> failure_;
};

}  // namespace virivu::runtime
