#include "calls/calls_actions.h"

#include "calls/call_records.h"
#include "calls/closepin.h"
#include "calls/editpin.h"
#include "calls/history.h"
#include "calls/incoming.h"
#include "calls/notes.h"
#include "calls/open_calls.h"
#include "calls/tstom.h"
#include "data/places.h"
#include "desk/desk.h"

namespace virivu::calls {

void addActions(desk::Desk& d) {
  registerTstom();
  // The choices that write the call tables are refused, with the reason, in an
  // installation whose directory cannot be written.
  auto writing = [](void (*f)(runtime::Session&)) {
    return [f](runtime::Session& s) {
      if (data::mayWrite(s)) f(s);
    };
  };
  d.actions.add("INCOMING", writing(INCOMING));
  d.actions.add("EDITPIN", writing(EDITPIN));
  d.actions.add("CLOSEPIN", writing(CLOSEPIN));
  d.actions.add("EDITNOTE", writing(EDITNOTE));
  d.actions.add("OPENPIN", OPENPIN);
  d.actions.add("HISTORY", HISTORY);
  d.actions.add("ENOTE2", ENOTE2);
  d.actions.add("ENOTE3", ENOTE3);
  d.actions.add("FIMPORT", FIMPORT);  // the database tools' editors run it by name
  d.actions.add("ENOTE5", [](runtime::Session& s) { (void)ENOTE5(s); });
  // The calls stations that are gone left half taken or half closed, finished at
  // start-up before the operator's open call is looked for.
  d.actions.add("FIXCALLS", finishLeftCalls);
}

}  // namespace virivu::calls
