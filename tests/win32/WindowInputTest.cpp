// What the window's thread hands the game through the Win32 host, and the
// keys the window keeps for itself.

#include "shell/win32/MainWindow.h"
#include "shell/win32/Win32Host.h"

#include <gtest/gtest.h>

namespace {

// Bit 30 of a WM_KEYDOWN's lParam is set when the key was already down, which marks an
// auto-repeat.
constexpr LPARAM REPEATED = 1 << 30;

TEST(Win32HostInput, TypedCharactersWaitForTheGamesAskTheLastOneWinning) {
    Win32Host host;
    EXPECT_EQ(host.nextTypedCharacter(), 0);
    host.typeCharacter('#');  // types nothing the font has
    EXPECT_EQ(host.nextTypedCharacter(), 0);
    host.typeCharacter('K');
    // Replaces the unread 'K': one character waits at a time, and 0 means none does.
    host.typeCharacter('i');
    EXPECT_EQ(host.nextTypedCharacter(), 'i');
    EXPECT_EQ(host.nextTypedCharacter(), 0) << "each character is handed once";
}

TEST(Win32HostInput, TicksAreHandedOnceAndAStoppedTimersAreGone) {
    Win32Host host;
    host.countLevelTimerTick();
    host.countLevelTimerTick();
    EXPECT_EQ(host.levelTimerTicks(), 2);
    EXPECT_EQ(host.levelTimerTicks(), 0);
    host.countLevelTimerTick();
    // One tick is still unread here; stopping has to drop it as well, or the game would get a tick
    // from a stopped timer.
    host.stopLevelTimer();
    EXPECT_EQ(host.levelTimerTicks(), 0);
}

// Without the focus no key is held, whatever the keyboard says.
TEST(Win32HostInput, WithoutTheFocusNoKeyIsHeld) {
    Win32Host host;
    host.setFocused(false);
    // The braced list needs one element type: the VK_ constants are ints, so the char 'A' is made
    // one too.
    for (const int key : {VK_SHIFT, VK_LEFT, VK_F8, VK_SPACE, int{'A'}}) EXPECT_FALSE(host.keyHeld(key)) << key;
}

// key is a virtual-key code for WM_KEYDOWN, the same with or without Shift, but the typed
// character for WM_CHAR, where case matters.
struct MusicKeyCase {
    const char* what;
    UINT message;
    WPARAM key;
    LPARAM flags;
    bool typingName;
    bool taken;
};

TEST(MusicKey, IsTheWindowsOutsideTheNameEntry) {
    const MusicKeyCase cases[] = {
        {"M pressed", WM_KEYDOWN, 'M', 0, false, true},
        {"M held, repeating", WM_KEYDOWN, 'M', REPEATED, false, true},
        {"the m it types", WM_CHAR, 'm', 0, false, true},
        {"the M it types with Shift", WM_CHAR, 'M', 0, false, true},
        {"M in the name entry", WM_KEYDOWN, 'M', 0, true, false},
        {"m typed in the name entry", WM_CHAR, 'm', 0, true, false},
        {"another key", WM_KEYDOWN, 'N', 0, false, false},
        {"another character", WM_CHAR, 'n', 0, false, false},
    };
    for (const MusicKeyCase& c : cases)
        EXPECT_EQ(takeMusicKey(c.message, c.key, c.flags, c.typingName), c.taken) << c.what;
}

// Each press is one change, however long the key is held.
TEST(MusicKey, EachPressMutesOrBringsTheMusicBack) {
    // Read, not assumed: the mute belongs to no object made here, and the "M pressed" case above
    // flips it too.
    const bool before = musicMuted();
    takeMusicKey(WM_KEYDOWN, 'M', 0, false);
    // An odd number of repeats: if each one flipped the mute, the press and five repeats would
    // make six flips and end back at before.
    for (int repeat = 0; repeat < 5; ++repeat) takeMusicKey(WM_KEYDOWN, 'M', REPEATED, false);
    EXPECT_EQ(musicMuted(), !before);
    takeMusicKey(WM_KEYDOWN, 'M', 0, true);
    EXPECT_EQ(musicMuted(), !before) << "M in a name is a letter";
    takeMusicKey(WM_KEYDOWN, 'M', 0, false);
    EXPECT_EQ(musicMuted(), before);
}

}  // namespace
