// The mouse as keys: mouse reports of the terminal (xterm's protocol, decoded by the
// runtime's key decoder) are turned into keystrokes injected into the station's
// type-ahead queue, where every menu, list and prompt finds them unchanged; beside
// that, a few direct queries (pointer column, pointer in a rectangle, button state,
// wait for a release) and the pointer's travel limits.
//
// The "driver" is the terminal: a mouse is present when the backend reports the
// mouse (Keyboard::mouseReports) and the library is switched on (MOUSE(true)).
// Positions are kept in driver units, as the old mouse drivers counted them: 8 per
// text row and `cell width` per column (8; 16 on a screen narrower than 80 columns,
// which this screen never is), clamped to the limits M_MAXROW and M_MAXCOL set.
//
// Traps: each condition (left, right, middle press; movement) queues its trap key
// when the handler is installed with the condition in its mask (M_TRAPSET; MOUSETRAP
// changes keys and mask but does not hand the mask over). One key per report: the
// first of left, right, middle press, movement. Movement: a key every (divider + 1)
// movement reports, in the direction of the larger travel since the last movement
// key (horizontal when the two are equal); no travel, no key. A trap key is not
// queued when the newest waiting key is the same keystroke, nor when 15 keys wait.
//
// The first MOUSETRAP while a mouse is present puts a routine into the station's
// termination hook that removes the handler, so it is gone on every way out.
// Without a mouse every function answers its no-mouse value (-1, false, nothing).
#pragma once

#include "runtime/session/session.h"

namespace virivu::runtime {
class FunctionRegistry;
}

namespace virivu::mouse {

using runtime::Session;

// Condition bits of the event mask.
constexpr int kMoved = 0x01, kLeftPress = 0x02, kRightPress = 0x08, kMiddlePress = 0x20;

bool MOUSE(Session& s, bool on);
void M_TRAPNEW(Session& s);
// kind 0 left, 1 right, 2 middle button; 3 movement (up, down, left, right keys).
void MOUSETRAP(Session& s, int kind, int key, int key3 = 0, int key4 = 0, int key5 = 0);
void M_TRAPSET(Session& s);
void M_TRAPFREE(Session& s);
bool M_MAXROW(Session& s, int top, int bottom);
bool M_MAXCOL(Session& s, int left, int right);
bool M_CSROFF(Session& s);
bool M_CSRON(Session& s);
int M_COL(Session& s);
bool M_REGION(Session& s, int top, int left, int bottom, int right);
bool _ISBUTTON(Session& s, int buttons);
void M_WAIT(Session& s, int buttons);
void __NSTUFF(Session& s, int key);

// The keystroke word (character in the low byte, scan code in the high byte) a key
// code is queued as, and the key code a keystroke word reads back as.
int keystrokeWord(int key);
int keyOfKeystroke(int word);

// The desk's traps: movement to Up, Down, Left, Right, the left button to Enter, the
// right to Esc, installed; with `limits` also the pointer kept to the 80 x 25 screen
// and hidden. trapsOff() suspends the traps and switches the mouse off.
void deskTrapsOn(Session& s, bool limits);
void deskTrapsOff(Session& s);

// Registers the functions for calls by name (a missing argument counts as 0).
void addMouseFunctions(runtime::FunctionRegistry& r);

}  // namespace virivu::mouse
