// The page's side of the game's input: the touch controls and gamepads hold
// keys as sources of their own (the game counts them apart from the keyboard),
// short taps become presses long enough for a frame to see, and typed keys
// wait in line so that none is lost when several come at once.
Module.quarzoInput = (() => {
  const KEY = { BACKSPACE: 0x08, ENTER: 0x0d, SHIFT: 0x10, SPACE: 0x20, LEFT: 0x25, UP: 0x26, RIGHT: 0x27, DOWN: 0x28, F8: 0x77 };
  const SOURCE = { TOUCH: 1, GAMEPAD: 2 };
  const HELD_KEYS = [KEY.LEFT, KEY.UP, KEY.RIGHT, KEY.DOWN, KEY.SHIFT, KEY.F8, KEY.SPACE];
  // Long enough for a frame step to see, shorter than the pause's 200 ms
  // entry wait (a longer F8 would end the pause it started).
  const PRESS_MS = 100;
  const running = () => !!Module.calledRun;
  const holding = new Map();  // source -> Set of keys its controls hold
  const pressing = new Map();  // source -> Set of keys a press holds for PRESS_MS
  const typing = [];
  const everyFrame = [];

  const keysOf = (map, source) => map.get(source) || new Set();

  function send(source) {
    if (!running()) return;
    const held = keysOf(holding, source);
    const pressed = keysOf(pressing, source);
    for (const key of HELD_KEYS) _quarzoHoldKey(source, key, held.has(key) || pressed.has(key) ? 1 : 0);
  }

  // The keys a source's controls hold now (the whole set, each time).
  function hold(source, keys) {
    holding.set(source, new Set(keys));
    send(source);
  }

  function press(source, keys) {
    const pressed = keysOf(pressing, source);
    keys.forEach((key) => pressed.add(key));
    pressing.set(source, pressed);
    send(source);
    setTimeout(() => {
      keys.forEach((key) => pressed.delete(key));
      send(source);
    }, PRESS_MS);
  }

  // A typed key (a character by the game's rule, Backspace or Enter) for the game's name entry.
  const type = (key) => typing.push(key);
  const forgetTyping = () => typing.splice(0);
  const typedCharacter = (character) => (running() ? _quarzoTypedCharacter(character.codePointAt(0)) : 0);
  const nameRow = () => (running() ? _quarzoNameRow() : 0);

  function frame() {
    while (typing.length && running() && _quarzoTypeKey(typing[0])) typing.shift();
    everyFrame.forEach((task) => task());
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);

  return { KEY, SOURCE, hold, press, type, forgetTyping, typedCharacter, nameRow, onFrame: (task) => everyFrame.push(task) };
})();
