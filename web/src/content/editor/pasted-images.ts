// Pasted or dropped HTML for the rich editor: an image it cannot keep becomes its description.
import { noteImageId } from '../markdown';

/**
 * The HTML with every image that is not a note image (an image of another site, a data address)
 * replaced by its alt text, as the reader shows such an image; the editor would otherwise drop
 * the image and its description without a word. An image without alt text leaves nothing, as in
 * the reader.
 */
export function keepOutsideImageText(html: string): string {
  if (!/<img\b/i.test(html)) return html;
  // A template's content is inert: nothing in it is fetched or run.
  const template = document.createElement('template');
  template.innerHTML = html;
  const outside = [...template.content.querySelectorAll('img')].filter(
    (image) =>
      !noteImageId(image.getAttribute('data-managed-src') ?? image.getAttribute('src') ?? ''),
  );
  if (outside.length === 0) return html;
  for (const image of outside) image.replaceWith(image.getAttribute('alt') ?? '');
  return template.innerHTML;
}
