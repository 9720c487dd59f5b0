/*
 * Hands out small handle numbers for open files from a vector whose index is the number minus
 * kFirst. Closed slots become null and are filled again, lowest first. The entries are held by
 * pointer, so an OpenHandle keeps its address when the vector grows.
 */
#include "runtime/files/dos_handles.h"

namespace virivu::runtime {

int DosHandles::add(File f) {
  std::size_t i = 0;
  while (i < open_.size() && open_[i]) ++i;
  // Checked before the vector grows: index 250 gives handle 255, the last one, and index 251 is
  // refused.
  if (static_cast<int>(i) + kFirst > kLimit) return -1;
  if (i == open_.size()) open_.emplace_back();
  open_[i] = std::make_unique<OpenHandle>();
  open_[i]->file = std::move(f);
  return static_cast<int>(i) + kFirst;
}

OpenHandle* DosHandles::get(int h) {
  if (h < kFirst || h - kFirst >= static_cast<int>(open_.size())) return nullptr;
  return open_[static_cast<std::size_t>(h - kFirst)].get();
}

bool DosHandles::close(int h) {
  if (!get(h)) return false;
  // Emptying the slot destroys the File, which closes it. Null slots at the end are then dropped,
  // while those in the middle stay so that other handles keep their numbers.
  open_[static_cast<std::size_t>(h - kFirst)].reset();
  while (!open_.empty() && !open_.back()) open_.pop_back();
  return true;
}

int DosHandles::count() const {
  int n = 0;
  for (const auto& p : open_) n += p ? 1 : 0;
  return n;
}

}  // namespace virivu::runtime
