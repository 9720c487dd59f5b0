// The desk's record browsers as one engine. Each browser (the call history, the open
// calls, the PIN holders, a holder's applications, the customers, the PIN list of a
// call opened by hand) passes a BrowserMode saying only what it does its own way; the
// engine answers the rest the same way for all of them.
//
// browserKey() is the browse's user function:
//  - at a rest of the browser (no key handed over) Up and Down lose any hot-key
//    procedure and `idle` (unset: `refreshed`) gives the answer;
//  - the mode's own keys first: `ownKey` gives an answer, or nullopt for the rest;
//  - F5-F9: the key search by the table's orders 1-5 (FINDER), then `refreshed`;
//  - a data key, on a table with records and not past its end: the key search on
//    the current order starting with that key (FINDERX), then `refreshed`;
//  - F2, and Enter when `enterEdits`: `edit` on the record (never on the phantom past
//    the end), then `refreshed`; without an `edit` F2 is any other key;
//  - Esc ends, and so does Enter when it does not edit;
//  - any other key goes on.
// `refreshed` and `idle` are handed the answer the key chose (repaint after a
// search or an edit, go on at a rest) and return the one the browser gets, after
// redrawing what the browser shows beside its rows.
//
// browseRecords() is the opening they share: the mode's area selected (nothing when
// it holds no table), `position` (when set) placing it, `frame` (when set) drawing
// the frame, the panel and the legend, then every field browsed in the mode's rows
// in WHITE with browserKey until a key ends the browse.
#pragma once

#include <functional>
#include <optional>

namespace virivu::runtime {
class Session;
}

namespace virivu::records {

struct BrowserMode {
  int area = 0;
  int top = 10, left = 0, bottom = 20, right = 79;
  std::function<void()> position;
  std::function<void()> frame;

  std::function<int(int answer)> refreshed;
  std::function<int(int answer)> idle;
  std::function<std::optional<int>(int key)> ownKey;
  std::function<void()> edit;
  bool enterEdits = false;
};

int browserKey(runtime::Session& s, const BrowserMode& m, int mode);

// False when the mode's area holds no table (nothing was drawn).
bool browseRecords(runtime::Session& s, const BrowserMode& m);

}  // namespace virivu::records
