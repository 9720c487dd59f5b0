/*
 * Answers each lookup from a private session that holds the desk's configuration. A call takes the
 * lock, lets refresh() renew the session if needed, then joins the table's configured prefix to
 * the file name and resolves the result.
 */
#include "dashboard/table_places.h"

#include <chrono>
#include <mutex>

#include "data/catalogue.h"
#include "data/places.h"
#include "desk/config.h"
#include "runtime/error/error.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"

namespace virivu::dashboard {

// Held through a shared_ptr, so copies of a TablePlaces use the same session, lock and check time.
struct TablePlaces::Impl {
  std::mutex mutex;
  std::unique_ptr<runtime::Session> session;
  std::chrono::steady_clock::time_point checked{};
  runtime::File::Stamp seen{};
  bool loaded = false;

  void reload() {
    session = std::make_unique<runtime::Session>();
    session->setErrorHandler([](runtime::Session&, const runtime::ErrorDescription&) {
      return runtime::ErrorAction::Default;
    });
    desk::assignConfigDefaults(*session);
    if (session->files().isFile(desk::kConfigFile)) desk::loadConfig(*session, desk::kConfigFile);
  }

  // The configuration again when its file changed.
  void refresh() {
    // The steady clock keeps the 3 seconds independent of changes to the system time.
    auto now = std::chrono::steady_clock::now();
    if (session && now - checked < std::chrono::seconds(3)) return;
    checked = now;
    // Resolving the configuration file's path below already needs a session.
    if (!session) reload();
    runtime::File::Stamp st;
    auto hp = session->files().resolve(desk::kConfigFile);
    if (hp && hp->exists)
      if (auto f = runtime::File::open(hp->host, runtime::Access::Read, runtime::Share::None))
        if (auto s = f.value().stamp()) st = s.value();
    if (!loaded || !st.sameFileState(seen)) {
      loaded = true;
      reload();
      // The stamp was taken before the reload, so a write in between differs from it at the next
      // check and is picked up then.
      seen = st;
    }
  }
};

TablePlaces::TablePlaces() : impl_(std::make_shared<Impl>()) {}
TablePlaces::~TablePlaces() = default;

std::string TablePlaces::operator()(std::string_view fileName) {
  // Held to the end, since refresh() may replace the session used below.
  std::lock_guard<std::mutex> g(impl_->mutex);
  impl_->refresh();
  std::string name(fileName);
  // "HISTORY.DBF" is looked up as "HISTORY"; a name the catalogue does not have is resolved
  // without a prefix.
  std::string base = name.substr(0, name.find('.'));
  const data::TableSpec* spec = data::findTable(base);
  std::string prefix = spec ? data::prefixOf(*impl_->session, spec->place) : std::string();
  auto hp = impl_->session->files().resolve(prefix + name);
  if (!hp || !hp->exists) return {};
  return hp->host;
}

}  // namespace virivu::dashboard
