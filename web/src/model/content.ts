// The document limits and titles made from content.

/** The longest document text, in UTF-16 code units. */
export const DOCUMENT_TEXT_LIMIT = 100_000;
/** The largest uploaded document file: 20 MiB. */
export const DOCUMENT_FILE_LIMIT_BYTES = 20_971_520;

const TITLE_LIMIT = 120;

/**
 * The first line with something besides white space, trimmed, cut to whole characters within
 * 120 UTF-16 code units; an empty text when there is no such line.
 */
export function titleFromContent(content: string): string {
  for (const line of content.split('\n')) {
    const trimmed = line.trim();
    if (trimmed === '') continue;
    let title = '';
    for (const character of trimmed) {
      if (title.length + character.length > TITLE_LIMIT) break;
      title += character;
    }
    return title;
  }
  return '';
}
