// The manual viewer (SHOWDOC) and the pieces of it that read the manual.
//
// The manual is trimmed D_MODULE + ".DOC" in the current directory, plain text read
// in 512-byte blocks and printed as a console does (tabs as 8 blanks, the screen
// scrolling up at the bottom), under the top line " Esc (Exit)   F1 (Help)   F5
// (Find)   PgUp/PgDn". Home, End, PgUp and any other key page; F5 offers the
// chapters of its TABLE OF CONTENTS (built once per help call) and a free search
// text; Esc or 300 seconds without a key leave. A missing manual only redraws.
// Searches ignore case and read block by block with an 80-byte step back, so a text
// that crosses a block border is found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file.h"
#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"

namespace virivu::shell {

using runtime::Session;

constexpr std::size_t kDocBlock = 512;
constexpr std::size_t kDocStepBack = 80;

// SHOWDOC as the note editor's F1 procedure.
void SHOWDOC(Session& s, const runtime::HotKeyCall& call);

// The offset of the first occurrence of `text` (case ignored) that starts at or
// after `from` and before `to` (to = 0: the end of the file).
std::optional<std::uint64_t> findInManual(const runtime::File& f, std::string_view text,
                                          std::uint64_t from, std::uint64_t to = 0);

// The chapter titles of the manual's contents list (at most 159), read from the
// "TABLE OF CONTENTS" heading on; empty when the manual has none.
std::vector<std::string> manualChapters(const runtime::File& f);

// Per help call: whether the contents list was built, the list, and whether the
// note editor is to close after the manual (the note is empty and the operator went
// to the manual straight from the "no help messages" box, before typing anything).
struct HelpCallState {
  bool contentsBuilt = false;  // CC_HELP
  std::vector<std::string> contents;
  bool closeEmptyNote = false;
};
HelpCallState& helpCallState(Session& s);

}  // namespace virivu::shell
