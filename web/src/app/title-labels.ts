// Turns `title` attributes into accessible names and descriptions, so that the window never shows
// a native tooltip while buttons that only had a title still have a name.

const INTERACTIVE = 'button, summary, a, input, select, textarea, [role="button"]';
const SET_LABEL = 'data-title-label';
const SET_DESCRIPTION = 'data-title-description';

function hasOwnName(element: Element): boolean {
  if (element.hasAttribute('aria-label') || element.hasAttribute('aria-labelledby')) return true;
  if ((element.textContent ?? '').trim() !== '') return true;
  return element.closest('label') !== null;
}

function apply(element: Element): void {
  const text = element.getAttribute('title');
  if (text === null) return;
  if (text.trim() === '') {
    element.removeAttribute('title');
    return;
  }
  if (element.closest('.page-header')) element.setAttribute('data-tooltip', text);
  // A label this routine set follows later title changes; one the markup set is never replaced.
  const labelSetHere =
    element.hasAttribute(SET_LABEL) &&
    element.getAttribute(SET_LABEL) === element.getAttribute('aria-label');
  if (element.matches(INTERACTIVE) && (labelSetHere || !hasOwnName(element))) {
    element.setAttribute('aria-label', text);
    element.setAttribute(SET_LABEL, text);
  } else if (
    !element.hasAttribute('aria-description') ||
    element.getAttribute(SET_DESCRIPTION) === element.getAttribute('aria-description')
  ) {
    element.setAttribute('aria-description', text);
    element.setAttribute(SET_DESCRIPTION, text);
  }
  element.removeAttribute('title');
}

function applyWithin(root: Element): void {
  apply(root);
  for (const element of root.querySelectorAll('[title]')) apply(element);
}

/** Applies the rule to the root and everything under it, now and on every later change. */
export function applyTitleLabels(root: Element): () => void {
  applyWithin(root);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'attributes' && record.target instanceof Element) {
        apply(record.target);
      }
      for (const node of record.addedNodes) {
        if (node instanceof Element) applyWithin(node);
      }
    }
  });
  observer.observe(root, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['title'],
  });
  return () => observer.disconnect();
}
