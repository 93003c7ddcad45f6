// @vitest-environment happy-dom
// The focus after a reply: back in the composer unless the person moved it to another control.
import { afterEach, describe, expect, it } from 'vitest';
import { refocusComposer } from './composer-focus';

afterEach(() => {
  document.body.innerHTML = '';
});

function page() {
  document.body.innerHTML = `
    <form class="ai-bar-form"><textarea id="composer"></textarea><button id="send">Send</button></form>
    <section><input id="title" value="Buy milk" /><p id="text">Reply</p></section>`;
  const at = (id: string) => document.getElementById(id) as HTMLElement;
  return { composer: at('composer') as HTMLTextAreaElement, at };
}

describe('the focus after a reply', () => {
  it.each([
    { what: 'nothing focused', focused: null, ends: 'composer' },
    { what: 'the composer itself', focused: 'composer', ends: 'composer' },
    { what: 'the send button', focused: 'send', ends: 'composer' },
    { what: 'a field the person moved to meanwhile', focused: 'title', ends: 'title' },
  ])('with $what focused, ends on $ends', ({ focused, ends }) => {
    const { composer, at } = page();
    if (focused) at(focused).focus();
    refocusComposer(composer);
    expect(document.activeElement?.id).toBe(ends);
  });

  it('does nothing for a composer that is gone', () => {
    const { composer, at } = page();
    at('title').focus();
    composer.remove();
    refocusComposer(composer);
    expect(document.activeElement?.id).toBe('title');
  });
});
