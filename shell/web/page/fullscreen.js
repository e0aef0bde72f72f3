// The browser's full screen, from the button or a double tap on the picture;
// on a touch screen the page then asks for landscape, where the browser allows it.
Module.quarzoFullscreen = (() => {
  const button = document.getElementById('fullscreen');
  const root = document.documentElement;
  const enter = root.requestFullscreen || root.webkitRequestFullscreen;
  const exit = document.exitFullscreen || document.webkitExitFullscreen;
  const current = () => document.fullscreenElement || document.webkitFullscreenElement;
  const refused = () => Module.quarzoMessage('The browser refused full screen.');

  async function toggle() {
    try {
      if (current()) {
        await exit.call(document);
        return;
      }
      await enter.call(root);
    } catch (error) {
      refused();
      return;
    }
    const { orientation } = globalThis.screen;
    if (Module.quarzoLayout.isTouch() && orientation && orientation.lock)
      orientation.lock('landscape').catch(() => {});  // most desktop browsers refuse: no matter
  }

  const label = () => (button.textContent = current() ? 'leave full screen' : 'full screen');
  document.addEventListener('fullscreenchange', label);
  document.addEventListener('webkitfullscreenchange', label);
  button.hidden = !enter;
  button.addEventListener('click', toggle);
  return { toggle: () => enter && toggle() };
})();
