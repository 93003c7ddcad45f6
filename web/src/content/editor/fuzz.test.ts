// @vitest-environment happy-dom
import { Editor } from '@tiptap/react';
import fc from 'fast-check';
import { writeFileSync } from 'node:fs';
import { it, vi } from 'vitest';
import { hasSourceOnlyMarkdown } from '../markdown';
import { createEditorExtensions, markdownToEditorHtml } from './editor-content';
import { markdownMeaning } from './markdown-meaning';
import { serializeMarkdown } from './markdown-serializer';
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));
const editor = new Editor({ extensions: createEditorExtensions({ maxLength: () => 1e6, report: () => {} }) });
function write(t: string) { editor.commands.setContent(markdownToEditorHtml(t), { emitUpdate: false }); return serializeMarkdown(editor.state.doc); }
const bits = ['a', 'b c', ' ', '  ', '\n', '\n\n', '*', '**', '_', '__', '`', '``', '~~', '[', ']', '(', ')', '](https://x.com/a_b)', '<https://y.org>', 'x@y.com', '#', '# ', '- ', '1. ', '3) ', '> ', '    ', '\t', '```', '---', '===', '|', ' | ', '\\', '&amp;', '<br>', '!', 'https://z.net/p_(q)', 'www.w.com', '.', ',', '"', "'", '-', '+', '=', '\n- ', '\n  - ', '\n1. ', '\n> ', '\n| a | b |\n| - | - |\n| c | d |\n', '\n```\nx\n\n```\n', 'é', '“', '.\n', '***', '<', '>', '\n\n- ', '\n    - ', '\n\n  ', '\n   ', '<div>', 'foo', '*a*', '**b**', '`c` ', '[l](https://l.com "t")', '![i](/api/note-images/0190a5b2-7c3d-7e4f-8a9b-0123456789ab)', '~~s~~', '\n2. ', '\n- [ ] ', ':', '@', '0. '];
it('fuzz', () => {
  const bad: string[] = [];
  fc.assert(fc.property(fc.array(fc.constantFrom(...bits), { maxLength: 14 }), (parts) => {
    const md = parts.join('');
    if (hasSourceOnlyMarkdown(md)) return true;
    const w = write(md);
    const a = JSON.stringify(markdownMeaning(md)), b = JSON.stringify(markdownMeaning(w));
    const w2 = write(w);
    if (a !== b || w2 !== w) { bad.push(`${a !== b ? 'MEANING' : 'IDEM'}\n--- in ${JSON.stringify(md)}\n--- out ${JSON.stringify(w)}\n--- out2 ${JSON.stringify(w2)}\n--- a ${a}\n--- b ${b}`); }
    return true;
  }), { numRuns: 8000, seed: 7 });
  writeFileSync('/tmp/mdround/fuzz.txt', `${bad.length}\n` + bad.join('\n\n'));
}, 300000);
