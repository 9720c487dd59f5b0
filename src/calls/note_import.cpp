/*
 * Loads the chosen file whole and gives a verdict on it, or the message for a refusal. The verdict
 * starts as NotFound, so a failed open or read is reported like a missing file.
 */
#include "calls/note_import.h"

#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/value/text.h"

namespace virivu::calls {

ImportFile readImportFile(runtime::Session& s, std::string_view name) {
  ImportFile r;
  runtime::Files& fs = s.files();
  std::string path = runtime::rtrimmed(name);
  if (path.empty() || !fs.isFile(path)) return r;
  auto f = fs.open(path, runtime::Access::Read, runtime::Share::None);
  if (!f) return r;
  auto size = f->size();
  if (!size) return r;
  // Tested before the buffer is sized, so a huge file is never loaded: 32000 bytes pass, 32001 do
  // not.
  if (*size > kImportMaxBytes) {
    r.check = ImportCheck::TooBig;
    return r;
  }
  r.text.resize(static_cast<std::size_t>(*size));
  auto n = f->readAt(0, r.text.data(), r.text.size());
  if (!n) return r;
  // A read may bring fewer bytes than the size promised; this cuts off the zero bytes resize() put
  // there.
  r.text.resize(*n);
  for (std::size_t i = 0; i < r.text.size() && i < 512; ++i) {
    unsigned char c = static_cast<unsigned char>(r.text[i]);
    if (c == 0x01 || c == 0x03 || c == 0x04 || c == 0x06 || c == 0x07) {
      r.check = ImportCheck::NotText;
      r.text.clear();
      return r;
    }
  }
  r.check = ImportCheck::Ok;
  return r;
}

const char* importMessage(ImportCheck c) {
  switch (c) {
    case ImportCheck::NotFound: return "File not found...";
    case ImportCheck::TooBig: return "File exceeds limit of 32K...";
    case ImportCheck::NotText: return "Not a Text File, or contains control characters...";
    case ImportCheck::Ok: break;
  }
  return "";
}

}  // namespace virivu::calls
