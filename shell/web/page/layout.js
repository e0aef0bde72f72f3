// Where everything goes on the page: the 640 x 480 picture at the largest
// whole scale that fits, or below 1x the largest that fits in whole device
// pixels; the touch controls below it in portrait and beside it in landscape,
// or translucently over its edges where the screen leaves no room for them.
// On a board the world table takes its own room: beside the picture where
// that leaves the picture larger, else below it (above the controls on a
// touch screen); on a touch screen held sideways, where no room is left, it
// waits behind a button beside the picture and opens over it. Beside the
// table the picture fills the height, at a fractional scale where that is
// more than a little larger than the whole one, and the table takes the
// width left; where that is narrow its least needed columns give way, so
// that its buttons stay in view.
// The message line has a place of its own: under the picture, left of the
// "full screen" button on a desktop.
// A touch screen is known by the browser's own signals, or by a first touch.
Module.quarzoLayout = (() => {
  const WIDTH = 640;
  const HEIGHT = 480;
  const GAP = 8;
  const OUTSIDE_AT_LEAST = 0.8;  // controls go outside unless that costs the picture more than a fifth
  const NAME_ROW_Y = 410;  // the name field and the chooser sit over the picture's bottom band
  const TABLE = { minWidth: 270, maxWidth: 470, minHeight: 190, minHeightTouch: 150 };
  const OPTIONAL_COLUMNS = ['program', 'when', 'level'];  // in the order they give way
  const WHOLE_SCALE_KEPT_BELOW = 1.05;  // times the whole scale: a fractional one must gain more to be taken
  const NAME_AT_LEAST = 60;  // the name column's width before a column gives way to it
  const element = (id) => document.getElementById(id);
  const [header, screen, message, stick, fire, pause, fullscreen, nameForm, chooser, world, opener] =
    ['keys', 'screen', 'message', 'stick', 'fire', 'pause', 'fullscreen', 'name-form', 'chooser', 'world', 'world-open'].map(element);
  const nameHeading = world.querySelector('th.name');
  const onBoard = () => document.body.classList.contains('board');
  const coarse = matchMedia('(any-pointer: coarse)');
  let touched = false;
  const isTouch = () => touched || coarse.matches || navigator.maxTouchPoints > 0;

  // Filling its room, the picture takes the largest scale in whole device
  // pixels, whole or not; but a whole scale's even pixels are worth a little
  // of the room.
  function pictureScale(width, height, fill = false) {
    const fits = Math.min(width / WIDTH, height / HEIGHT);
    const whole = Math.floor(fits);
    if (whole >= 1 && (!fill || fits < WHOLE_SCALE_KEPT_BELOW * whole)) return whole;
    const devicePixels = devicePixelRatio || 1;
    return Math.max(1, Math.floor(WIDTH * fits * devicePixels)) / (WIDTH * devicePixels);
  }

  function put(item, x, y, width, height) {
    item.style.left = `${Math.round(x)}px`;
    item.style.top = `${Math.round(y)}px`;
    if (width !== undefined) item.style.width = `${Math.round(width)}px`;
    if (height !== undefined) item.style.height = `${Math.round(height)}px`;
  }

  // The height a block of text takes at this width.
  function heightAt(item, width) {
    item.style.width = `${Math.round(width)}px`;
    return item.offsetHeight;
  }

  function placePicture(scale, x, y) {
    put(screen, x, y, WIDTH * scale, HEIGHT * scale);
    // Sharp pixels from 1 device pixel per picture pixel up (nearest-neighbour
    // at a fractional scale); below that, smoothing keeps thin lines.
    screen.style.imageRendering = scale * (devicePixelRatio || 1) >= 1 ? 'pixelated' : 'auto';
    const fieldWidth = Math.max(220, 300 * scale);
    for (const item of [nameForm, chooser]) put(item, x + (WIDTH * scale - fieldWidth) / 2, y + NAME_ROW_Y * scale, fieldWidth);
    return { x, y, width: WIDTH * scale, height: HEIGHT * scale };
  }

  // The message's height is found at a guess of its width (the picture's at 1x), again at the
  // width it got where that is less and its text needs more lines.
  function arrangeDesktop(width, height, messageGuess = null) {
    const board = onBoard();
    const button = { width: fullscreen.offsetWidth, height: fullscreen.offsetHeight };
    const headerHeight = heightAt(header, width - 2 * GAP);
    // The button sits at the picture's lower right, the message left of it: as wide as at 1x at least.
    const messageWidth = messageGuess || Math.min(width - 2 * GAP, WIDTH) - GAP - button.width;
    const footHeight = Math.max(heightAt(message, messageWidth), button.height);
    const room = height - headerHeight - footHeight - 4 * GAP;  // the picture's, alone
    const besideScale = pictureScale(width - 3 * GAP - TABLE.minWidth, room, true);
    const belowScale = pictureScale(width - 2 * GAP, room - TABLE.minHeight - GAP);
    const beside = board && besideScale >= belowScale;
    const scale = !board ? pictureScale(width - 2 * GAP, room) : beside ? besideScale : belowScale;
    const tableWidth = beside ? Math.min(TABLE.maxWidth, width - 3 * GAP - WIDTH * scale) : 0;
    const below = board && !beside ? TABLE.minHeight + GAP : 0;
    const top = Math.max(GAP, (height - headerHeight - HEIGHT * scale - footHeight - 2 * GAP - below) / 2);
    put(header, GAP, top);
    const left = (width - WIDTH * scale - (beside ? tableWidth + GAP : 0)) / 2;
    const picture = placePicture(scale, left, top + headerHeight + GAP);
    const foot = picture.y + picture.height + GAP;
    const buttonX = Math.min(width - GAP, picture.x + picture.width) - button.width;
    put(fullscreen, buttonX, foot);
    const besideButton = buttonX - GAP - picture.x;
    put(message, picture.x, foot, besideButton);
    if (!messageGuess && besideButton < messageWidth && heightAt(message, besideButton) > footHeight) {
      arrangeDesktop(width, height, besideButton);
      return;
    }
    if (beside) put(world, picture.x + picture.width + GAP, picture.y, tableWidth, picture.height);
    else if (board) {
      const tableTop = foot + footHeight + GAP;
      const belowWidth = Math.min(width - 2 * GAP, Math.max(picture.width, TABLE.maxWidth));
      put(world, (width - belowWidth) / 2, tableTop, belowWidth, height - GAP - tableTop);
    }
  }

  function arrangePortrait(width, height, size) {
    const board = onBoard();
    const headerHeight = heightAt(header, width - 2 * GAP);
    const messageHeight = heightAt(message, width - 2 * GAP);
    const band = size.stick + 2 * GAP;
    const table = board ? TABLE.minHeightTouch + GAP : 0;
    const outside = pictureScale(width, height - headerHeight - messageHeight - band - table - 3 * GAP);
    const over = pictureScale(width, height - headerHeight - messageHeight - 3 * GAP);
    // With a table the controls keep their band: the table lies between it and the picture.
    const scale = board || outside >= OUTSIDE_AT_LEAST * over ? outside : over;
    put(header, GAP, GAP);
    const picture = placePicture(scale, (width - WIDTH * scale) / 2, 2 * GAP + headerHeight);
    put(message, GAP, picture.y + picture.height + GAP);
    const row = height - GAP - size.stick;
    put(stick, 2 * GAP, row, size.stick, size.stick);
    put(fire, width - 2 * GAP - size.fire, row + (size.stick - size.fire) / 2, size.fire, size.fire);
    // Between the stick's box and the fire button's, which a narrow screen brings close to its middle.
    const between = (2 * GAP + size.stick + width - 2 * GAP - size.fire) / 2;
    put(pause, between - size.small / 2, row + size.stick - size.small, size.small, size.small);
    put(fullscreen, between - fullscreen.offsetWidth / 2, row);
    if (board) {
      const tableTop = picture.y + picture.height + messageHeight + 2 * GAP;
      put(world, GAP, tableTop, width - 2 * GAP, row - GAP - tableTop);
    }
    return scale === over && over !== outside;
  }

  function arrangeLandscape(width, height, size) {
    const column = size.stick + 2 * GAP;
    const outside = pictureScale(width - 2 * column, height);
    const over = pictureScale(width, height);
    const beside = outside >= OUTSIDE_AT_LEAST * over;
    const scale = beside ? outside : over;
    const picture = placePicture(scale, (width - WIDTH * scale) / 2, (height - HEIGHT * scale) / 2);
    const side = beside ? picture.x : column;  // the width each side's controls take
    put(stick, (side - size.stick) / 2, height - 2 * GAP - size.stick, size.stick, size.stick);
    const right = width - side;
    put(fire, right + (side - size.fire) / 2, height - 2 * GAP - (size.stick + size.fire) / 2, size.fire, size.fire);
    put(fullscreen, right + (side - fullscreen.offsetWidth) / 2, GAP);
    put(pause, right + (side - size.small) / 2, 2 * GAP + fullscreen.offsetHeight, size.small, size.small);
    let underPause = pause.offsetTop + size.small + GAP;
    if (onBoard()) {
      put(opener, right + GAP, underPause, side - 2 * GAP);
      underPause += opener.offsetHeight + GAP;
      // Opened, it covers the picture between the controls.
      const from = Math.max(picture.x, side) + GAP;
      put(world, from, picture.y + GAP, Math.min(picture.x + picture.width, right) - GAP - from, picture.height - 2 * GAP);
    }
    if (beside) {
      heightAt(header, side - 2 * GAP);
      put(header, GAP, GAP);
      heightAt(message, side - 2 * GAP);
      put(message, right + GAP, underPause);
    } else {
      const messageHeight = heightAt(message, picture.width / 2);  // over the bottom bar, between the controls
      put(message, picture.x + picture.width / 4, picture.y + picture.height - messageHeight - GAP);
    }
    return !beside;
  }

  // Shown, the table drops columns until its names have room.
  function fitTableColumns() {
    world.classList.remove(...OPTIONAL_COLUMNS.map((column) => `without-${column}`));
    if (!world.getClientRects().length) return;
    for (const column of OPTIONAL_COLUMNS) {
      if (nameHeading.offsetWidth >= NAME_AT_LEAST) return;
      world.classList.add(`without-${column}`);
    }
  }

  function arrange() {
    const width = document.documentElement.clientWidth;
    const height = document.documentElement.clientHeight;
    const touch = isTouch();
    document.body.classList.add('arranged');
    document.body.classList.toggle('touch', touch);
    document.body.classList.toggle('landscape', touch && width > height);  // before measuring: it hides the header
    document.body.classList.toggle('world-behind-button', touch && width > height);
    const stickSize = Math.min(170, Math.max(96, 0.36 * Math.min(width, height)));
    const size = { stick: stickSize, fire: 0.62 * stickSize, small: 0.38 * stickSize };
    let overPicture = false;
    if (!touch) arrangeDesktop(width, height);
    else if (height >= width) overPicture = arrangePortrait(width, height, size);
    else overPicture = arrangeLandscape(width, height, size);
    document.body.classList.toggle('over-picture', overPicture);
    fitTableColumns();
  }

  addEventListener('resize', arrange);
  if (globalThis.visualViewport) visualViewport.addEventListener('resize', arrange);
  coarse.addEventListener('change', arrange);
  new MutationObserver(arrange).observe(message, { childList: true, characterData: true, subtree: true });
  new MutationObserver(arrange).observe(opener, { attributes: true, attributeFilter: ['data-status'] });
  addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch' && !touched) (touched = true), arrange();
  }, true);
  arrange();
  return { arrange, isTouch };
})();
