// WebStation: the browser station's backend, one desk process behind one page.
//
// The process talks to the page through the server over a SOCK_SEQPACKET socket
// (one record per message of web_protocol.h): present() sends the cells that changed
// since the last frame, tones are played by the page, decorative fonts are sent to it
// as their shapes, and read() takes the page's key and mouse events. The page shows
// up to 50 rows. When the connection ends (the socket closes, or a record that is not
// a key or mouse event arrives) read() throws, as a terminal that was closed does, and
// the station's process ends.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/term/backend.h"

namespace virivu::runtime {

// Thrown into the desk when the page's connection has ended.
class StationClosed : public std::runtime_error {
 public:
  StationClosed() : std::runtime_error("the browser station's connection has ended") {}
};

class WebStation : public Display, public Input {
 public:
  // Takes over the socket `fd` (closed by the destructor).
  explicit WebStation(int fd);
  ~WebStation() override;
  WebStation(const WebStation&) = delete;
  WebStation& operator=(const WebStation&) = delete;

  int maxRows() const override { return 50; }
  void present(const ScreenFrame& f) override;
  void bell() override;
  bool soundsTones() const override { return true; }
  void tone(double hz, double ticks) override;
  bool drawsFonts() const override { return true; }
  bool loadFont(int block, const std::uint8_t* shapes) override;
  bool resetFont() override;
  std::optional<InputEvent> read(double seconds, bool endless) override;
  bool mouseReports() const override { return true; }  // the page sends the mouse

  // False once the connection has ended.
  bool connected() const { return fd_ >= 0 && !closed_; }

 private:
  void send(const std::string& msg);
  int fd_;
  bool closed_ = false;
  bool haveShown_ = false;
  ScreenFrame shown_;
};

}  // namespace virivu::runtime
