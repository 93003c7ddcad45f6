// @vitest-environment happy-dom
// The unsent text of an assistant composer: kept while typed (at once when the program ends), put
// back into a box that opens empty (or once a box that held text is empty again), with a word that
// says so until the text changes and still with when it was typed, and removed once the box is
// emptied by sending.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContentProvider } from '../content/content-context';
import { runExitWrites } from '../store/exit-writes';
import { draftStore, draftsRead } from '../testing/draft-store';
import { AssistantComposer } from './assistant-composer';
import { useComposerDraft } from './use-composer-draft';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const KEY = 'chat-composer';
const BACK = 'Your unsent message was put back.';

function Box({ initial = '' }: { initial?: string }) {
  const [text, setText] = useState(initial);
  const { restored } = useComposerDraft(KEY, text, setText);
  return (
    <AssistantComposer
      value={text}
      onChange={setText}
      onSubmit={() => setText('')}
      notice={restored ? BACK : null}
    />
  );
}

const box = () => screen.getByRole('textbox') as HTMLTextAreaElement;
const open = (store: ReturnType<typeof draftStore>, initial?: string) =>
  render(
    <ContentProvider value={{ drafts: store.drafts }}>
      <Box initial={initial} />
    </ContentProvider>,
  );

async function typedBeforeTheEnd(text: string) {
  const store = draftStore();
  open(store);
  await draftsRead(store);
  fireEvent.change(box(), { target: { value: text } });
  await act(() => runExitWrites());
  cleanup();
  return store;
}

describe('useComposerDraft', () => {
  it('puts an unsent text back into the empty box and says so, and sending removes it', async () => {
    // Long, and past what a note's content may hold: the composer's text is kept whole.
    const text = `Plan my week:\n${'x'.repeat(12_000)} 🙂`;
    const store = await typedBeforeTheEnd(text);
    open(store);
    await waitFor(() => expect(box().value).toBe(text));
    expect(screen.getByRole('status').textContent).toBe(BACK);

    fireEvent.change(box(), { target: { value: `${text}!` } });
    expect(screen.queryByText(BACK)).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    });
    expect(box().value).toBe('');
    await waitFor(() => expect(store.live(KEY)).toBeNull());
  });

  it('leaves a box that already holds text as it is, and puts the kept text back once it is sent', async () => {
    const store = await typedBeforeTheEnd('old words');
    open(store, 'new words');
    // The box's own text is written once the draft has been read, with the old text kept beside it.
    await waitFor(
      () =>
        expect(store.live(KEY)).toMatchObject({
          form: { text: 'new words' },
          earlier: [{ value: { form: { text: 'old words' } } }],
        }),
      { timeout: 20_000 },
    );
    expect(box().value).toBe('new words');
    expect(screen.queryByText(BACK)).toBeNull();

    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    });
    await waitFor(() => expect(box().value).toBe('old words'));
    expect(screen.getByRole('status').textContent).toBe(BACK);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    });
    expect(box().value).toBe('');
    await waitFor(() => expect(store.live(KEY)).toBeNull());
  });

  it('keeps when the text was typed once it is put back and written again', async () => {
    vi.setSystemTime(new Date('2026-03-02T10:00:00Z'));
    const store = await typedBeforeTheEnd('Plan my week');
    expect(store.live(KEY)).toMatchObject({ typedAt: '2026-03-02T10:00:00.000Z' });
    const writes = store.drafts.save.mock.calls.length;
    vi.setSystemTime(new Date('2026-03-02T10:10:00Z'));
    open(store);
    await waitFor(() => expect(box().value).toBe('Plan my week'));
    await act(() => runExitWrites());
    expect(store.drafts.save.mock.calls.length).toBeGreaterThan(writes);
    expect(store.live(KEY)).toMatchObject({
      form: { text: 'Plan my week' },
      typedAt: '2026-03-02T10:00:00.000Z',
    });
  });
});
