// Where the dashboard finds the desk's tables: as a station does, through the
// configuration (VIRIVU.cfg in the server's working directory: D_DBLOC and the other
// places of the catalogue) and the desk's path rules (drive letters, any case of a
// file's name). The configuration is read again when it has changed (a station
// writes it on its first start and the supervisor's options change it), at most
// every few seconds. Safe to use from several threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace virivu::dashboard {

class TablePlaces {
 public:
  TablePlaces();
  ~TablePlaces();
  // The host path of a table's file ("HISTORY.DBF", "CALLOG.CFG"); "" when it is not
  // there.
  std::string operator()(std::string_view fileName);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace virivu::dashboard
