// Where everything goes on the page: the 640 x 480 picture at the largest
// whole scale that fits, or below 1x the largest that fits in whole device
// pixels; the touch controls below it in portrait and beside it in landscape,
// or translucently over its edges where the screen leaves no room for them.
// A touch screen is known by the browser's own signals, or by a first touch.
Module.quarzoLayout = (() => {
  const WIDTH = 640;
  const HEIGHT = 480;
  const GAP = 8;
  const OUTSIDE_AT_LEAST = 0.8;  // controls go outside unless that costs the picture more than a fifth
  const NAME_ROW_Y = 410;  // the name field and the chooser sit over the picture's bottom band
  const element = (id) => document.getElementById(id);
  const [header, screen, message, stick, fire, pause, fullscreen, nameForm, chooser] =
    ['keys', 'screen', 'message', 'stick', 'fire', 'pause', 'fullscreen', 'name-form', 'chooser'].map(element);
  const coarse = matchMedia('(any-pointer: coarse)');
  let touched = false;
  const isTouch = () => touched || coarse.matches || navigator.maxTouchPoints > 0;

  function pictureScale(width, height) {
    const fits = Math.min(width / WIDTH, height / HEIGHT);
    if (fits >= 1) return Math.floor(fits);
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
    // Sharp pixels from 1 device pixel per picture pixel up; below that, smoothing keeps thin lines.
    screen.style.imageRendering = scale * (devicePixelRatio || 1) >= 1 ? 'pixelated' : 'auto';
    const fieldWidth = Math.max(220, 300 * scale);
    for (const item of [nameForm, chooser]) put(item, x + (WIDTH * scale - fieldWidth) / 2, y + NAME_ROW_Y * scale, fieldWidth);
    return { x, y, width: WIDTH * scale, height: HEIGHT * scale };
  }

  function arrangeDesktop(width, height) {
    const button = { width: fullscreen.offsetWidth, height: fullscreen.offsetHeight };
    const headerHeight = heightAt(header, width - 2 * GAP);
    const messageWidth = width - 4 * GAP - 2 * button.width;  // the button sits at the picture's lower right
    const footHeight = Math.max(heightAt(message, messageWidth), button.height);
    const scale = pictureScale(width - 2 * GAP, height - headerHeight - footHeight - 4 * GAP);
    const top = Math.max(GAP, (height - headerHeight - HEIGHT * scale - footHeight - 2 * GAP) / 2);
    put(header, GAP, top);
    const picture = placePicture(scale, (width - WIDTH * scale) / 2, top + headerHeight + GAP);
    const foot = picture.y + picture.height + GAP;
    put(message, (width - messageWidth) / 2, foot);
    put(fullscreen, Math.min(width - GAP, picture.x + picture.width) - button.width, foot);
  }

  function arrangePortrait(width, height, size) {
    const headerHeight = heightAt(header, width - 2 * GAP);
    const messageHeight = heightAt(message, width - 2 * GAP);
    const band = size.stick + 2 * GAP;
    const outside = pictureScale(width, height - headerHeight - messageHeight - band - 3 * GAP);
    const over = pictureScale(width, height - headerHeight - messageHeight - 3 * GAP);
    const scale = outside >= OUTSIDE_AT_LEAST * over ? outside : over;
    put(header, GAP, GAP);
    const picture = placePicture(scale, (width - WIDTH * scale) / 2, 2 * GAP + headerHeight);
    put(message, GAP, picture.y + picture.height + GAP);
    const row = height - GAP - size.stick;
    put(stick, 2 * GAP, row, size.stick, size.stick);
    put(fire, width - 2 * GAP - size.fire, row + (size.stick - size.fire) / 2, size.fire, size.fire);
    put(pause, (width - size.small) / 2, row + size.stick - size.small, size.small, size.small);
    put(fullscreen, (width - fullscreen.offsetWidth) / 2, row);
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
    if (beside) {
      heightAt(header, side - 2 * GAP);
      put(header, GAP, GAP);
      heightAt(message, side - 2 * GAP);
      put(message, right + GAP, pause.offsetTop + size.small + GAP);
    } else {
      const messageHeight = heightAt(message, picture.width / 2);  // over the bottom bar, between the controls
      put(message, picture.x + picture.width / 4, picture.y + picture.height - messageHeight - GAP);
    }
    return !beside;
  }

  function arrange() {
    const width = document.documentElement.clientWidth;
    const height = document.documentElement.clientHeight;
    const touch = isTouch();
    document.body.classList.add('arranged');
    document.body.classList.toggle('touch', touch);
    document.body.classList.toggle('landscape', touch && width > height);  // before measuring: it hides the header
    const stickSize = Math.min(170, Math.max(96, 0.36 * Math.min(width, height)));
    const size = { stick: stickSize, fire: 0.62 * stickSize, small: 0.38 * stickSize };
    let overPicture = false;
    if (!touch) arrangeDesktop(width, height);
    else if (height >= width) overPicture = arrangePortrait(width, height, size);
    else overPicture = arrangeLandscape(width, height, size);
    document.body.classList.toggle('over-picture', overPicture);
  }

  addEventListener('resize', arrange);
  if (globalThis.visualViewport) visualViewport.addEventListener('resize', arrange);
  coarse.addEventListener('change', arrange);
  new MutationObserver(arrange).observe(message, { childList: true, characterData: true, subtree: true });
  addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch' && !touched) (touched = true), arrange();
  }, true);
  arrange();
  return { arrange, isTouch };
})();
