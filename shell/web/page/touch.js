// The touch controls: an 8-way stick steers, the fire button fires while a
// finger is on it, the pause button presses F8, a tap on the picture presses
// Space (which starts a game from the title) and a double tap toggles full
// screen. Each finger is followed on its own, so steering and firing go
// together; a finger the system cancels, or a page that loses the focus,
// lets go of everything.
(() => {
  const { KEY, SOURCE, hold, press } = Module.quarzoInput;
  const DEAD_ZONE = 0.25;  // of the stick's radius
  const DOUBLE_TAP_MS = 350;
  const DOUBLE_TAP_PX = 40;
  // The directions of the eight sectors, clockwise from the right (y grows downwards).
  const SECTORS = [[KEY.RIGHT], [KEY.RIGHT, KEY.DOWN], [KEY.DOWN], [KEY.DOWN, KEY.LEFT], [KEY.LEFT], [KEY.LEFT, KEY.UP], [KEY.UP], [KEY.UP, KEY.RIGHT]];
  const stick = document.getElementById('stick');
  const knob = document.getElementById('knob');
  const fire = document.getElementById('fire');
  const pause = document.getElementById('pause');
  const screen = document.getElementById('screen');
  let steering = null;  // { pointer, keys }
  const firing = new Set();  // pointers on the fire button
  let lastTap = null;

  function update() {
    const keys = steering ? [...steering.keys] : [];
    if (firing.size) keys.push(KEY.SHIFT);
    hold(SOURCE.TOUCH, keys);
    fire.classList.toggle('held', firing.size > 0);
    stick.classList.toggle('held', !!steering);
  }

  function steer(event) {
    const box = stick.getBoundingClientRect();
    const radius = box.width / 2;
    const dx = (event.clientX - box.left - radius) / radius;
    const dy = (event.clientY - box.top - radius) / radius;
    const distance = Math.hypot(dx, dy);
    const sector = Math.round(Math.atan2(dy, dx) / (Math.PI / 4));
    steering.keys = distance < DEAD_ZONE ? [] : SECTORS[(sector + 8) % 8];
    const reach = Math.min(distance, 1) / (distance || 1) * 30;  // the knob stays inside the ring
    knob.style.transform = `translate(${dx * reach}%, ${dy * reach}%)`;
    update();
  }

  function letGoOfStick() {
    steering = null;
    knob.style.transform = '';
    update();
  }

  function capture(element, event) {
    event.preventDefault();
    try {
      element.setPointerCapture(event.pointerId);
    } catch (error) {
      // A pointer that is already gone: its end comes anyway.
    }
  }

  stick.addEventListener('pointerdown', (event) => {
    capture(stick, event);
    steering = { pointer: event.pointerId, keys: [] };
    steer(event);
  });
  stick.addEventListener('pointermove', (event) => steering && event.pointerId === steering.pointer && steer(event));
  for (const end of ['pointerup', 'pointercancel', 'lostpointercapture'])
    stick.addEventListener(end, (event) => steering && event.pointerId === steering.pointer && letGoOfStick());

  fire.addEventListener('pointerdown', (event) => {
    capture(fire, event);
    firing.add(event.pointerId);
    update();
  });
  for (const end of ['pointerup', 'pointercancel', 'lostpointercapture'])
    fire.addEventListener(end, (event) => firing.delete(event.pointerId) && update());

  pause.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    press(SOURCE.TOUCH, [KEY.F8]);
  });

  screen.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse') return;
    event.preventDefault();
    const now = performance.now();
    const second = lastTap && now - lastTap.time < DOUBLE_TAP_MS &&
      Math.hypot(event.clientX - lastTap.x, event.clientY - lastTap.y) < DOUBLE_TAP_PX;
    lastTap = second ? null : { time: now, x: event.clientX, y: event.clientY };
    if (second) Module.quarzoFullscreen.toggle();
    else press(SOURCE.TOUCH, [KEY.SPACE]);
  });

  for (const control of [stick, fire, pause, screen]) control.addEventListener('contextmenu', (event) => event.preventDefault());

  function letGoOfEverything() {
    firing.clear();
    letGoOfStick();
  }
  addEventListener('blur', letGoOfEverything);
  document.addEventListener('visibilitychange', () => document.hidden && letGoOfEverything());
})();
