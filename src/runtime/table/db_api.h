// The table operations by the names the application's procedures use, as thin
// functions over the current work area of a Session.
//
// File names are DOS-style texts (D_DBLOC + "PIN", "C:\MORAAR\CUSTOMER.DBF") and go
// through the station's path translation; ".DBF" / ".NTX" is added to a name
// without an extension. Each function that can fail hands an ErrorDescription
// (subsystem "DBFNTX") to the session's error handler before returning: Retry runs
// the operation again, Default returns its default result (false, no move), Break
// throws BreakException. Two conditions are not errors but answers, as on a network:
// an open refused because another station holds the file (NETERR() becomes true,
// DBUSEAREA returns false), and an append refused for another station's file lock
// (NETERR() true, DBAPPEND false).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/table/transfer.h"
#include "runtime/table/work_area.h"
#include "runtime/value/value.h"

namespace virivu::runtime {

class Session;

// Selects an area by number text ("1".."15"), letter (A..J) or alias.
bool DBSELECTAR(Session& s, std::string_view area);
bool DBSELECTAR(Session& s, int area);
// Opens a table in the current area (newArea: in the first free area). shared
// defaults to the opposite of SET EXCLUSIVE; alias defaults to the file's name.
bool DBUSEAREA(Session& s, bool newArea, std::string_view driver, std::string_view file,
               std::string_view alias = {}, std::optional<bool> shared = {}, bool readOnly = false);
void DBCLOSEAREA(Session& s);
void DBCLOSEALL(Session& s);
bool NETERR(Session& s);

bool DBSETINDEX(Session& s, std::string_view file);
void DBCLEARIND(Session& s);
bool DBSETORDER(Session& s, int order);
// Builds an index over all records of the current area and makes it the area's
// only index (order 1). hook is called once per record; storedKey (when not
// empty) is the key expression written into the file instead of keyText. With a
// FOR condition only the records that satisfy it are in the index (and it is kept
// in the file, so later changes and rebuilds follow it).
bool DBCREATEIN(Session& s, std::string_view file, std::string_view keyText, bool unique = false,
                const BuildHook& hook = {}, std::string_view storedKey = {},
                std::string_view forCondition = {});
bool DBREINDEX(Session& s);
// Writes key as the key expression stored in an index file that no area has open
// (the visual rebuild stores its key without the progress hook). True when written.
bool storeIndexKey(Session& s, std::string_view file, std::string_view key);

bool DBSETRELAT(Session& s, std::string_view childAlias, std::string_view keyText);
void DBCLEARREL(Session& s);
bool DBSETFILTER(Session& s, std::string_view condition);
void DBCLEARFIL(Session& s);

// softseek defaults to SET SOFTSEEK. Returns FOUND().
bool DBSEEK(Session& s, const Value& key, std::optional<bool> softseek = {}, bool last = false);
void DBGOTOP(Session& s);
void DBGOBOTTOM(Session& s);
void DBGOTO(Session& s, std::uint32_t recno);
void DBSKIP(Session& s, long n = 1);

bool DBAPPEND(Session& s);
void DBDELETE(Session& s);
void DBRECALL(Session& s);
void DBCOMMIT(Session& s);
void DBCOMMITALL(Session& s);
bool RLOCK(Session& s);
bool FLOCK(Session& s);
void DBUNLOCK(Session& s);
void DBUNLOCKALL(Session& s);

// Fields of the current record (1-based positions as FIELDGET/FIELDPUT).
int FIELDPOS(Session& s, std::string_view name);
Value FIELDGET(Session& s, int pos);
bool FIELDPUT(Session& s, int pos, const Value& v);
// By name, for the application's own code.
Value fieldGet(Session& s, std::string_view name);
bool fieldPut(Session& s, std::string_view name, const Value& v);

// With structTable empty: creates an empty structure table named file; otherwise
// creates the table that structTable describes. Leaves nothing open.
bool __DBCREATE(Session& s, std::string_view file, std::string_view structTable = {});
bool __DBPACK(Session& s, bool compactMemo = false);
bool __DBZAP(Session& s);
// Table tools over the current area: append from, copy to, sort, structures.
// Return the number of records moved, or -1 after an error went to the handler.
long __DBAPP(Session& s, std::string_view from, TextFormat fmt = TextFormat::Table);
long __DBCOPY(Session& s, std::string_view to, TextFormat fmt = TextFormat::Table,
              std::string_view condition = {});
bool __DBCOPYSTRUCT(Session& s, std::string_view to);
bool __DBCOPYXSTRUCT(Session& s, std::string_view to);
long __DBSORT(Session& s, std::string_view to, std::string_view field);

// Host path of a DOS-style table or index name (extension added when missing). A
// name on a drive that is not mapped is refused (DOS error 15, invalid drive): it
// never falls back to the DOS text as a host path.
Result<std::string> tableHostPath(Session& s, std::string_view name, std::string_view ext);
// The DOS-style name itself: trimmed, ext added when it has no extension.
std::string tableFileName(std::string_view name, std::string_view ext);
// The default alias of a table: its file name without directory and extension.
std::string tableAlias(std::string_view file);

// The pieces the functions above are made of, for code that opens its files its
// own way (the start-up code's table calls).
//
// Runs a table operation as the functions above do: a failure goes to the session's
// error handler (subsystem "DBFNTX", operation name, generic code dfltGen unless the
// work area or the failure names a closer one); Retry runs op again, Default returns
// the failure, Break throws. A failure of a kind in answers is the operation's
// answer, not an error: it is returned at once without the handler.
Status tableOp(Session& s, const char* name, int dfltGen, const std::function<Status()>& op,
               std::initializer_list<FailKind> answers = {});
// Opens the table file at hostPath in the current area as DBUSEAREA does (NETERR()
// cleared; set, false and no error when another station holds the file). With
// missingIsAnswer a file that does not exist is also no error, just false.
bool useTableFile(Session& s, const std::string& hostPath, const std::string& alias, OpenMode mode,
                  bool missingIsAnswer = false);

}  // namespace virivu::runtime
