// For component tests: a text area in place of the Markdown editor, which loads as a chunk of its
// own. Use as `vi.mock('…/content/lazy-editor', () => import('…/content/editor-test-support'))`.
export function LazyMarkdownEditor({
  label,
  value,
  onChange,
}: {
  label: string;
  value: string;
  onChange: (text: string) => void;
}) {
  return (
    <textarea aria-label={label} value={value} onChange={(event) => onChange(event.target.value)} />
  );
}
