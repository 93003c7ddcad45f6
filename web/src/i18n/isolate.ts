// Keeps user text's direction to itself where it is set inside a longer text: a title that opens
// a right-to-left override must not turn the words, quotes or separators after it around.

const FIRST_STRONG_ISOLATE = '\u2068';
const POP_DIRECTIONAL_ISOLATE = '\u2069';

/** `text` as an isolate of its own direction, closing whatever embedding it leaves open. */
export function isolate(text: string): string {
  return `${FIRST_STRONG_ISOLATE}${text}${POP_DIRECTIONAL_ISOLATE}`;
}

/**
 * The texts joined by `separator`, each one isolated from the others and from the separator; a
 * single text has nothing beside it to turn and stays as it is.
 */
export function joinIsolated(texts: readonly string[], separator: string): string {
  return texts.length < 2 ? (texts[0] ?? '') : texts.map(isolate).join(separator);
}
