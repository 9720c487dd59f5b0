// The desk's DOS file, drive and directory functions: file handles (FCREATE, FOPEN,
// FREAD, FREADSTR, FWRITE, FSEEK, FCLOSE), names (FERASE, FRENAME), drives and
// directories (CURDRIVE, CURDIR, CHDIR, ISDIR, DRIVESTR, GETVOLUME) and disk sizes
// (SECTORS, SECTORSIZE, CLUSTERS, CLUSTSIZE, DISKSIZE, DISKSPACE), over the
// station's Files (drive table, current directories, handle table).
//
// None shows a message. Each (but CURDRIVE, DRIVESTR and FERROR) clears the last
// error on entry and sets it to the DOS error number when it fails; FERROR reads it.
// Failure results: -1 for handles, positions and sizes, 0 for counts, false, "".
// addDosFileFunctions() registers them for calls by name; they check the types of
// their arguments there (a wrong type is a failure with error 87, invalid parameter).
#pragma once

#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
class FunctionRegistry;
}  // namespace virivu::runtime

namespace virivu::syslib {

using runtime::Session;

// DOS open modes: access in bits 0-2, sharing in bits 4-6.
constexpr int kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2;
constexpr int kDenyAll = 0x10, kDenyWrite = 0x20, kDenyRead = 0x30, kDenyNone = 0x40;

int FCREATE(Session& s, std::string_view name, int attribute = 0);
int FOPEN(Session& s, std::string_view name, int mode = kReadWrite);
bool FCLOSE(Session& s, int handle);
// Reads up to `count` bytes into the first bytes of `buffer` (never past its length).
long FREAD(Session& s, int handle, std::string& buffer, long count);
// Reads up to `count` bytes; the text stops at the first zero byte read.
std::string FREADSTR(Session& s, int handle, long count);
// Writes `count` bytes of `data` (all of it when count is negative, never more).
long FWRITE(Session& s, int handle, std::string_view data, long count = -1);
long FSEEK(Session& s, int handle, long offset, int origin = 0);
bool FERASE(Session& s, std::string_view name);
bool FRENAME(Session& s, std::string_view oldName, std::string_view newName);
int FERROR(Session& s);

std::string CURDRIVE(Session& s);
std::string CURDIR(Session& s, std::string_view drive = {});
bool CHDIR(Session& s, std::string_view path);
bool ISDIR(Session& s, std::string_view path);
std::string DRIVESTR(Session& s);
std::string GETVOLUME(Session& s, std::string_view drive = {});

double SECTORS(Session& s, std::string_view drive = {});
double SECTORSIZE(Session& s, std::string_view drive = {});
double CLUSTERS(Session& s, std::string_view drive = {});
double CLUSTSIZE(Session& s, std::string_view drive = {});
double DISKSIZE(Session& s, std::string_view drive = {});
double DISKSPACE(Session& s, std::string_view drive = {});

void addDosFileFunctions(runtime::FunctionRegistry& r);

}  // namespace virivu::syslib
