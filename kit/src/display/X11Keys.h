#ifndef KIT_DISPLAY_X11_KEYS_H
#define KIT_DISPLAY_X11_KEYS_H

#include <SupportDefs.h>

/* How the X11 display turns what an X server says about keys into what the platform's key
   messages hold. Pure functions of their arguments: no server is needed, and no Xlib header
   is included (keysyms and key codes are plain numbers here). */
namespace kit {

// Physical key codes of the modifier keys that have a left and a right side.
const int32 kLeftShiftKey = 0x4b;
const int32 kRightShiftKey = 0x56;
const int32 kLeftControlKey = 0x5c;
const int32 kRightControlKey = 0x60;
const int32 kLeftAltKey = 0x5d;
const int32 kRightAltKey = 0x5f;

/* The platform's physical key code for an X key code of a server with evdev key codes (the
   Linux input code plus 8); 0 for a key the main keyboard does not have. */
int32 PhysicalKey(uint32 xKeyCode);

/* The platform's character for keys that stand for an action rather than a letter (the
   arrows, Home, Backspace, the function keys...) and for the keypad; 0 for other keysyms. */
uint32 SpecialCharacter(uint32 keysym);

/* The Unicode code point a keysym stands for: a special character as above, Latin-1, a
   Unicode keysym, or one of the older keysyms of other scripts; 0 for none. */
uint32 KeysymCharacter(uint32 keysym);

/* The physical keys down, as the "states" field of a key message holds them: 16 bytes, the
   bit 0x80 >> (key % 8) of byte key / 8 for each key. */
struct KeyStates {
	uint8 bits[16] = {};

	bool IsDown(int32 key) const;
	/* Keys outside 1..127 are ignored. */
	void Set(int32 key, bool down);
};

/* The platform's modifier bits for an X key event's state mask: the side of Shift, Control
   and Alt (the command key) from which of those keys is down in keys, the left one when
   neither is known; the Super key (Mod4) as the left option key; Caps Lock and Num Lock. */
int32 KeyModifiers(uint32 state, const KeyStates& keys);

} // namespace kit

#endif
