// Gamepads in the standard mapping: the d-pad and the left stick steer, the
// face buttons fire, Start presses F8 and Space (pause in play, a new game on
// the title). While a name is typed, an arcade chooser takes the pad: up and
// down change the letter, A adds it, B deletes, Start confirms. Pads come and
// go without a reload; one in another mapping is ignored, with one line
// saying so.
(() => {
  if (!navigator.getGamepads) return;
  const { KEY, SOURCE, hold, press, type, typedCharacter, nameRow, onFrame } = Module.quarzoInput;
  const BUTTON = { A: 0, B: 1, X: 2, Y: 3, START: 9, UP: 12, DOWN: 13, LEFT: 14, RIGHT: 15 };
  const FACE_BUTTONS = [BUTTON.A, BUTTON.B, BUTTON.X, BUTTON.Y];
  const DEAD_ZONE = 0.35;
  const REPEAT_FIRST_MS = 400;
  const REPEAT_MS = 120;
  const chooser = document.getElementById('chooser');
  const ignored = new Set();  // ids of pads without the standard mapping, already reported
  let hadPads = false;
  let before = new Set();  // buttons held at the last look, as "pad:button"
  let letters = null;
  let letter = 0;
  let repeat = null;  // { step, next } while up or down is held in the chooser

  // The game's own alphabet, letters first, as an arcade table has it.
  function alphabet() {
    const all = [];
    for (let code = 32; code < 127; ++code) if (typedCharacter(String.fromCharCode(code)) === code) all.push(String.fromCharCode(code));
    const rank = (c) => (/[a-z]/.test(c) ? 0 : /[0-9]/.test(c) ? 1 : c === ' ' ? 3 : 2);
    return all.sort((a, b) => rank(a) - rank(b) || a.localeCompare(b));
  }

  function standardPads() {
    const pads = [];
    for (const pad of navigator.getGamepads() || []) {
      if (!pad || pad.connected === false) continue;
      if (pad.mapping === 'standard') pads.push(pad);
      else if (!ignored.has(pad.id)) {
        ignored.add(pad.id);
        Module.quarzoMessage(`The gamepad "${pad.id}" has no standard button layout: it is ignored.`);
      }
    }
    return pads;
  }

  function look(pads) {
    const now = new Set();
    const steer = new Set();
    for (const pad of pads) {
      const pressed = (button) => pad.buttons[button] && pad.buttons[button].pressed;
      pad.buttons.forEach((_, button) => pressed(button) && now.add(`${pad.index}:${button}`));
      const [x = 0, y = 0] = pad.axes;
      if (pressed(BUTTON.LEFT) || x < -DEAD_ZONE) steer.add(KEY.LEFT);
      if (pressed(BUTTON.RIGHT) || x > DEAD_ZONE) steer.add(KEY.RIGHT);
      if (pressed(BUTTON.UP) || y < -DEAD_ZONE) steer.add(KEY.UP);
      if (pressed(BUTTON.DOWN) || y > DEAD_ZONE) steer.add(KEY.DOWN);
      if (FACE_BUTTONS.some(pressed)) steer.add(KEY.SHIFT);
    }
    const earlier = before;
    const pressedNow = (button) => [...now].some((held) => held.endsWith(`:${button}`) && !earlier.has(held));
    before = now;
    return { steer, pressedNow };
  }

  function showChooser() {
    chooser.innerHTML = '';
    const shown = document.createElement('b');
    shown.textContent = `\u25b2 ${letters[letter] === ' ' ? '\u2423' : letters[letter]} \u25bc`;
    chooser.append(shown, 'up/down letter \u00b7 A adds \u00b7 B deletes \u00b7 Start done');
    chooser.hidden = false;
  }

  function choose(steer, pressedNow) {
    if (!letters) letters = alphabet();
    const step = steer.has(KEY.UP) ? -1 : steer.has(KEY.DOWN) ? 1 : 0;
    const time = performance.now();
    if (chooser.hidden) {
      // A new name starts on "a"; a direction still held from play waits for a release.
      letter = 0;
      repeat = step ? { step, next: Infinity } : null;
    }
    if (!step) repeat = null;
    else if (!repeat || repeat.step !== step || time >= repeat.next) {
      repeat = { step, next: time + (repeat && repeat.step === step ? REPEAT_MS : REPEAT_FIRST_MS) };
      letter = (letter + step + letters.length) % letters.length;
    }
    if (pressedNow(BUTTON.A)) type(letters[letter].charCodeAt(0));
    if (pressedNow(BUTTON.B)) type(KEY.BACKSPACE);
    if (pressedNow(BUTTON.START)) type(KEY.ENTER);
    showChooser();
  }

  onFrame(() => {
    const pads = standardPads();
    if (pads.length > 0 !== hadPads) {
      hadPads = pads.length > 0;
      document.body.classList.toggle('pad', hadPads);
      Module.quarzoLayout.arrange();  // the header tells of the pad
    }
    const { steer, pressedNow } = look(pads);
    if (pads.length && nameRow() > 0) {
      hold(SOURCE.GAMEPAD, []);
      choose(steer, pressedNow);
      return;
    }
    chooser.hidden = true;
    repeat = null;
    hold(SOURCE.GAMEPAD, [...steer]);
    if (pressedNow(BUTTON.START)) press(SOURCE.GAMEPAD, [KEY.F8, KEY.SPACE]);
  });
})();
