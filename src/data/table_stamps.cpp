#include "data/table_stamps.h"

#include <charconv>
#include <optional>
#include <set>
#include <string>

#include "data/catalogue.h"
#include "data/places.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"

namespace virivu::data {

namespace {

using runtime::Access;
using runtime::File;
using runtime::Share;

constexpr const char* kStampHead = "VIRIVU table stamp 1\n";

std::string stampPathOf(const std::string& tableHost) { return tableHost + "-stamp"; }

// "VIRIVU table stamp 1\n<size> <changed ns>\n"
std::string encodeStamp(const File::Stamp& st) {
  return std::string(kStampHead) + std::to_string(st.size) + " " + std::to_string(st.changedNs) + "\n";
}

std::optional<File::Stamp> decodeStamp(std::string_view text) {
  std::string_view head(kStampHead);
  if (text.substr(0, head.size()) != head) return std::nullopt;
  text.remove_prefix(head.size());
  File::Stamp st;
  const char* end = text.data() + text.size();
  auto a = std::from_chars(text.data(), end, st.size);
  if (a.ec != std::errc() || a.ptr == end || *a.ptr != ' ') return std::nullopt;
  auto b = std::from_chars(a.ptr + 1, end, st.changedNs);
  if (b.ec != std::errc() || b.ptr == end || *b.ptr != '\n') return std::nullopt;
  return st;
}

// The stamp on file: nothing when there is none; a stamp that matches no file when it
// cannot be read (so that a damaged one asks for a rebuild rather than hiding one).
std::optional<File::Stamp> readStamp(const std::string& path) {
  auto f = File::open(path, Access::Read, Share::None);
  if (!f) {
    if (f.failure().kind == runtime::FailKind::NotFound) return std::nullopt;
    return File::Stamp{~std::uint64_t{0}, -1, 0};
  }
  char buf[128];
  auto n = f->readAt(0, buf, sizeof buf);
  std::optional<File::Stamp> st = n ? decodeStamp(std::string_view(buf, *n)) : std::nullopt;
  return st ? st : File::Stamp{~std::uint64_t{0}, -1, 0};
}

// The table opened exclusively, which succeeds only while no station has it open.
std::optional<File> aloneWith(runtime::Session& s, const std::string& dosTable, std::string& host) {
  auto hp = s.files().resolve(dosTable);
  if (!hp || !hp->exists) return std::nullopt;
  auto f = File::open(hp->host, Access::Read, Share::Exclusive);
  if (!f) return std::nullopt;
  host = hp->host;
  return std::move(*f);
}

}  // namespace

bool tableChangedElsewhere(runtime::Session& s, const std::string& dosTable) {
  std::string host;
  std::optional<File> f = aloneWith(s, dosTable, host);
  if (!f) return false;
  auto now = f->stamp();
  if (!now) return false;
  std::optional<File::Stamp> saved = readStamp(stampPathOf(host));
  return saved && !saved->sameFileState(*now);
}

void stampTable(runtime::Session& s, const std::string& dosTable) {
  std::string host;
  std::optional<File> f = aloneWith(s, dosTable, host);
  if (!f) return;
  auto now = f->stamp();
  if (!now) return;
  const std::string path = stampPathOf(host);
  if (std::optional<File::Stamp> saved = readStamp(path); saved && saved->sameFileState(*now)) return;
  auto r = runtime::FileReplacement::begin(path);
  if (!r) return;
  if (!r->file().writeAt(0, encodeStamp(*now))) return;
  (void)r->commit();  // a stamp left old only asks for one more rebuild
}

void stampIndexedTables(runtime::Session& s) {
  std::set<std::string> done;
  for (const IndexGroup& g : indexGroups()) {
    std::string table = prefixOf(s, g.place) + g.table + ".DBF";
    if (done.insert(table).second) stampTable(s, table);
  }
}

}  // namespace virivu::data
