// Key combinations as the driver layer names them: KeyboardEvent.key values
// joined by '+', modifiers first ('Tab', 'Shift+F10', 'ContextMenu',
// 'ArrowDown', 'Enter', 'Escape', 'Control+d').
'use strict';

const modifiers = new Set(['Shift', 'Control', 'Alt', 'Meta']);

// {modifiers: [...], key} of a combination; throws on a malformed one
function parseCombo(combo) {
  const parts = combo === '+' ? ['+'] : combo.split('+');
  const key = parts.pop();
  if (!key || parts.some((part) => !modifiers.has(part))) {
    throw new Error(`"${combo}" is no key combination: modifiers (${[...modifiers].join(', ')}) ` +
                    'joined by + before one key');
  }
  return {modifiers: parts, key};
}

module.exports = {parseCombo};
