// @vitest-environment happy-dom
// The footer's status slot: who holds it, and footers that never offer one.
import { cleanup, render, screen } from '@testing-library/react';
import { useLayoutEffect, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import {
  EditorActionButton,
  EditorFooter,
  EditorFooterStatusProvider,
  useEditorFooterStatus,
  type EditorFooterStatus,
} from './editor-footer';

afterEach(cleanup);

let seen: EditorFooterStatus | null | undefined;
function Spy() {
  const status = useEditorFooterStatus();
  useLayoutEffect(() => {
    seen = status;
  });
  return null;
}

function Footers({ first, second }: { first: boolean; second: boolean }) {
  return (
    <EditorFooterStatusProvider>
      {first ? <EditorFooter className="first" /> : null}
      {second ? <EditorFooter className="second" /> : null}
      <Spy />
    </EditorFooterStatusProvider>
  );
}

describe('EditorFooter', () => {
  it('gives the slot to the first footer and to the next one that registers after it goes', () => {
    const { container, rerender } = render(<Footers first second />);
    const firstSlot = container.querySelector('.first .editor-footer-status');
    expect(seen?.target).toBe(firstSlot);
    rerender(<Footers first={false} second />);
    expect(seen?.target).toBeNull();
    rerender(<Footers first second />);
    expect(seen?.target).toBe(container.querySelector('.first .editor-footer-status'));
  });

  it('renders no status element when the slot is off or there is no provider', () => {
    const { container } = render(
      <>
        <EditorFooterStatusProvider>
          <EditorFooter statusSlot={false} />
          <Spy />
        </EditorFooterStatusProvider>
        <EditorFooter className="bare" />
      </>,
    );
    expect(container.querySelector('.editor-footer-status')).toBeNull();
    expect(seen?.target).toBeNull();
    expect(container.querySelector('.bare')?.className).toBe('editor-footer bare');
  });

  it('answers null outside a provider', () => {
    render(<Spy />);
    expect(seen).toBeNull();
  });

  it('styles save and edit as primary, the others as secondary', () => {
    function Buttons() {
      const [type] = useState<'submit'>('submit');
      return (
        <>
          <EditorActionButton action="save" type={type}>
            Save
          </EditorActionButton>
          <EditorActionButton action="cancel">Cancel</EditorActionButton>
          <EditorActionButton action="edit" className="custom">
            Edit
          </EditorActionButton>
        </>
      );
    }
    render(<Buttons />);
    expect(screen.getByText('Save').className).toBe('editor-action-button primary-button');
    expect(screen.getByText('Save').getAttribute('type')).toBe('submit');
    expect(screen.getByText('Cancel').className).toBe('editor-action-button secondary-button');
    expect(screen.getByText('Cancel').getAttribute('type')).toBe('button');
    expect(screen.getByText('Edit').className).toBe('editor-action-button custom');
  });
});
