// Typing a name without a keyboard: when a score enters the table on a touch
// screen (and no gamepad's chooser is up), a text field opens the device's own
// keyboard. Each change of its text becomes the keys that make it (Backspaces,
// then characters, each by the game's rule of what a key types); its
// Done/Enter key confirms. The field shows what the game took as it is typed,
// also in the middle of a word the keyboard composes (a letter the game lacks
// is gone at once). While it is open the world table's own name line hides:
// one name is asked for at a time.
(() => {
  const { KEY, type, forgetTyping, typedCharacter, nameRow, onFrame } = Module.quarzoInput;
  const MAX_NAME = 25;
  const form = document.getElementById('name-form');
  const field = document.getElementById('name-field');
  const chooser = document.getElementById('chooser');
  let taken = '';  // the name as the game has it from the field

  function takeText() {
    let wanted = '';
    for (const character of field.value) {
      const typed = typedCharacter(character);
      if (typed && wanted.length < MAX_NAME) wanted += String.fromCharCode(typed);
    }
    let same = 0;
    while (same < taken.length && same < wanted.length && taken[same] === wanted[same]) ++same;
    // A full name's cursor stays on its last character, where Backspace would
    // blank the one before: a typed space clears the last one instead.
    for (let length = taken.length; length > same; --length) type(length === MAX_NAME ? KEY.SPACE : KEY.BACKSPACE);
    for (const character of wanted.slice(same)) type(character.charCodeAt(0));
    taken = wanted;
    if (field.value !== taken) field.value = taken;
  }

  function open() {
    field.value = taken = '';
    form.hidden = false;
    document.body.classList.add('typing-name');
    field.focus();
  }

  function close() {
    form.hidden = true;
    document.body.classList.remove('typing-name');
    field.blur();
    forgetTyping();
  }

  field.addEventListener('input', takeText);
  field.addEventListener('compositionend', takeText);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    takeText();
    type(KEY.ENTER);
  });

  // Keys typed into a text field (this one, the world table's name) are not the game's.
  Module.quarzoTypingName = () => document.activeElement instanceof HTMLInputElement;

  onFrame(() => {
    const wanted = nameRow() > 0 && Module.quarzoLayout.isTouch() && chooser.hidden;
    if (wanted && form.hidden) open();
    else if (!wanted && !form.hidden) close();
  });
})();
