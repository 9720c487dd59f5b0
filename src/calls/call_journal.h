// The note a station keeps of the call it is taking or closing, so that a station
// killed half-way through (a closed terminal, a power cut) leaves a call that the
// next station to start puts right: taking a call and closing it each write several
// tables one after the other, and a call must end up in exactly one place (a waiting
// log entry, one call record, one history record) with its PIN holder's counter
// raised once.
//
// The note is a small file beside INCIDENT, CALLJRNL.~ followed by the station's
// tag and a number, made whole and locked under another name and then put under
// its own before the first table write, and removed after the last; its owner holds
// a lock on its first byte all the while, so a note whose lock can be taken belongs
// to a station that is gone. A station finishing a left note holds a lock on its
// second byte as well, and a station starting meanwhile waits for it: a start goes
// on to its operator's calls only once the notes it can finish are finished. Each
// write of the note is one write of a fixed-size block, so it is read back whole or
// not at all.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "runtime/files/file.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

using runtime::Session;

using JournalNote = std::map<std::string, std::string>;

class CallJournal {
 public:
  // A new note beside INCIDENT, written whole; nullopt when it cannot be made or
  // written (a full disk, a directory that cannot be written). The error box then
  // names the note's file, and the caller stops before it changes any table: a
  // change without its note could not be finished by anyone after a kill.
  static std::optional<CallJournal> begin(Session& s, const JournalNote& note);
  // Rewrites the note (one block); false, after the error box, when it could not be.
  bool write(Session& s, const JournalNote& note);
  // The change is done: the note goes. A note left (the object dropped without
  // end) stays for the next station to finish once this one lets its lock go.
  void end();

  CallJournal(CallJournal&&) = default;
  CallJournal& operator=(CallJournal&&) = default;

 private:
  CallJournal(runtime::File f, std::string path) : file_(std::move(f)), path_(std::move(path)) {}
  runtime::File file_;
  std::string path_;
};

// The notes stations that are gone left behind, each read and handed to `repair`;
// a note is removed when repair answers true. Notes of live stations are let be.
void forEachLeftNote(Session& s, const std::function<bool(const JournalNote&)>& repair);
// True when a note a gone station left answers `matches` (nothing is repaired, and
// no lock is taken, so that the look never keeps another station from a repair).
bool anyLeftNote(Session& s, const std::function<bool(const JournalNote&)>& matches);
// The notes of gone stations in turn; with `remove`, each under its locks (waiting
// for another station finishing it), and removed when f answers true (a note cut
// short, which stands for no change, always).
void scanLeftNotes(Session& s, const std::function<bool(const JournalNote&)>& f, bool remove);

// The text form of a note, and back (nullopt when it is not a whole note).
std::string noteText(const JournalNote& note);
std::optional<JournalNote> parseNote(std::string_view text);

}  // namespace virivu::calls
